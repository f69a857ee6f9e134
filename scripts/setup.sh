#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Installing needs root; otherwise the missing packages are listed and the script fails.
set -euo pipefail

packages=(
  g++ cmake make binutils
  googletest        # GoogleTest sources, built with the project's flags
  g++-multilib      # the 32-bit build
  pkg-config
  libsndfile1-dev   # audio files in the command-line host
  libflac-dev       # every text field and the channel mask of its FLAC files
  libvorbis-dev libopusfile-dev   # and every comment of its Ogg Vorbis and Opus inputs
  flac vorbis-tools   # the tests make tagged FLAC and Ogg inputs with metaflac and vorbiscomment
  libcli11-dev      # its command line
  nlohmann-json3-dev   # its settings files and info --json
  sox               # the command-line tests read its streams with sox
  ffmpeg            # and pipe streams from ffmpeg into it, as its users do, and read the
                    # layouts and tags of its outputs with ffprobe
  strace            # they watch its flushes and renames with strace
  time              # and the peak memory of a long stream through it (/usr/bin/time)
  man-db            # the documentation test reads the manual page (man, lexgrog)
  libfftw3-dev      # spectra for the response
  libplplot-dev plplot-driver-cairo   # response plots (PNG, SVG)
  libbenchmark-dev  # the benchmark program
  libmpfr-dev       # exact values for the elementary functions' accuracy test
  clang-14 libclang-rt-14-dev   # the fuzzer (libFuzzer)
  lv2-dev liblilv-dev lilv-utils   # the LV2 bridge and its tests
  sordi             # sord_validate, which lv2_validate runs
  libcairo2-dev libx11-dev   # the plugin's window
  xvfb xdotool x11-utils imagemagick jalv jackd2   # its test: display, host, screenshots
  ardour            # ardour7-lua: the plugins in a DAW session, headless
  python3 python3-dev python3-pybind11 python3-numpy   # the Python package
  python3-scipy python3-pytest   # its tests and benchmark
  python3-venv python3-setuptools python3-wheel   # its pip build, tested in a venv
  python3-mypy      # the package's annotations, read by a type checker in its tests
  python3-distributed   # the corpus example on a cluster of worker processes, and its test
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]}; install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Another apt (an unattended upgrade, a parallel set-up) may hold the package manager's
# locks: wait for it, up to 15 minutes, rather than fail at once.
apt=(apt-get -o DPkg::Lock::Timeout=900)
"${apt[@]}" install -y --no-install-recommends "${missing[@]}" ||
  { "${apt[@]}" update && "${apt[@]}" install -y --no-install-recommends "${missing[@]}"; }
