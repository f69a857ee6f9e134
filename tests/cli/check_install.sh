#!/usr/bin/env bash
# `cmake --install BUILD --prefix P` writes every file under P and nowhere else (not in the
# home folder, not in the interpreter's own site-packages), each part in its usual place
# there, and the installed program runs from P. Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
home=$scratch/home
mkdir "$home"
# A home folder of its own: an install that writes into ~ shows up there.
HOME=$home cmake --install "$build" --prefix "$prefix" >/dev/null
manifest=$build/install_manifest.txt
[[ -s $manifest ]] || fail "no $manifest"

while IFS= read -r file; do
  [[ $file == "$prefix"/* ]] || fail "installed outside the prefix: $file"
  [[ -e $file ]] || fail "listed but not installed: $file"
done <"$manifest"
[[ -z $(ls -A "$home") ]] || fail "the install wrote into the home folder: $(ls -A "$home")"

expected=(bin/brimvale-xf lib/brimvale-xf/Brimvale-XF.so lib/brimvale-xf/brimvale-xf-response.so
  share/man/man1/brimvale-xf.1 share/bash-completion/completions/brimvale-xf)
# The parts this build has (the 32-bit build has no LV2 bundle, sanitizer builds no Python).
if [[ -d $build/lv2-bundles/brimvale-xf.lv2 ]]; then
  expected+=(lib/lv2/brimvale-xf.lv2/manifest.ttl lib/lv2/brimvale-xf.lv2/Brimvale-XF.so)
fi
if [[ -d $build/python/brimvale_xf ]]; then
  # The layout of the interpreter the package was built for: lib/pythonX.Y/ and its own name
  # for the folder.
  python=$(sed -n 's/^Python_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
  site=$("$python" -c 'import os, sys, sysconfig
print("lib/python%d.%d/%s" % (*sys.version_info[:2], os.path.basename(sysconfig.get_path("platlib"))))')
  expected+=("$site/brimvale_xf/__init__.py" "$site/brimvale_xf/Brimvale-XF.so")
fi
for file in "${expected[@]}"; do
  grep -qxF "$prefix/$file" "$manifest" || fail "cmake --install does not install $file"
done

# The installed program finds the module installed beside it.
loaded=$(env -u BRIMVALE_XF_PLUGIN ASAN_OPTIONS=detect_leaks=0 "$prefix/bin/brimvale-xf" info | head -1)
[[ $loaded == *"($prefix/"*"lib/brimvale-xf/Brimvale-XF.so)" ]] ||
  fail "the installed program does not load the installed module: $loaded"
echo "cmake --install: $(wc -l <"$manifest") files, all under the prefix: ok"
