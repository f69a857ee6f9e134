#!/usr/bin/env bash
# The manual page and the bash completion that the build makes from brimvale-xf's own
# command-line definition. Usage: check_documentation.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
manual=$build/share/man/man1/brimvale-xf.1
completion=$build/share/bash-completion/completions/brimvale-xf
fail() { echo "FAIL: $*" >&2; exit 1; }

program=$build/bin/brimvale-xf
export ASAN_OPTIONS=detect_leaks=0 LC_ALL=C.UTF-8

# As a terminal of 80 columns shows it, with every warning groff gives.
page=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings -l "$manual" 2>"$build/manual-warnings.txt") ||
  fail "man cannot read $manual"
[[ ! -s $build/manual-warnings.txt ]] || fail "groff warns: $(cat "$build/manual-warnings.txt")"
long=$(awk 'length > 80 {print length ": " $0}' <<<"$page")
[[ -z $long ]] || fail "lines over 80 columns:"$'\n'"$long"
# The sections, in this order.
headings=$(grep -E '^[A-Z][A-Z ]+$' <<<"$page" | tr '\n' '|')
[[ $headings == "NAME|SYNOPSIS|DESCRIPTION|COMMANDS|OPTIONS|FORMATS|STREAMS|FILES AND SAFETY|ENVIRONMENT|EXIT STATUS|EXAMPLES|SEE ALSO|" ]] ||
  fail "sections: $headings"
# What whatis and apropos read off the page.
[[ $(lexgrog "$manual") == *'"brimvale-xf - filter audio files through the Brimvale-XF module"' ]] ||
  fail "lexgrog: $(lexgrog "$manual")"
# Every command and every option of each command's help, as it is typed.
section() { sed -n "/^$1\$/,/^[A-Z]/p" <<<"$page"; }
commands=$(sed -n '/^Subcommands:/,/^$/p' <<<"$("$program" --help)" | awk 'NR > 1 && NF {print $1}')
[[ $(wc -w <<<"$commands") -ge 5 ]] || fail "commands read from --help: $commands"
for command in $commands; do
  grep -qE "^ +brimvale-xf $command " <<<"$(section COMMANDS)" || fail "COMMANDS lacks $command"
  for option in $("$program" "$command" --help | grep -oE '^  (-[a-z],)?--[a-z-]+' | sed 's/.*,//'); do
    [[ $option == --help ]] && continue
    grep -qE "^ +(-[a-z], )?$option( |$)" <<<"$(section OPTIONS)" ||
      fail "OPTIONS lacks $command's $option"
  done
done
for variable in BRIMVALE_XF_PLUGIN BRIMVALE_XF_PROCESSOR; do
  grep -qE "^ +$variable$" <<<"$(section ENVIRONMENT)" || fail "ENVIRONMENT lacks $variable"
done
for text in "130    interrupted" "brimvale-xf apply in.wav out.flac" ".brimvale-xf-partial" \
  "renamed over OUT"; do
  grep -qF -- "$text" <<<"$page" || fail "the manual page lacks '$text'"
done

# The replies completion offers for the command line "$@" (the last word the one being
# completed), as bash splits it (at "=" too), one per line; run in a folder with a file
# and a folder whose names have spaces in them.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/my song.wav" "$scratch/other.wav"
mkdir "$scratch/my folder"
complete_words() {
  (cd "$scratch" && bash -c 'compopt() { :; }; source "$0"; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _brimvale_xf; printf "%s\n" "${COMPREPLY[@]}"' "$completion" "$@")
}
expect_words() {  # expect_words "REPLY|REPLY|..." WORD...
  local expected=$1 got
  shift
  got=$(complete_words "$@" | sort | paste -sd '|')
  [[ $got == "$expected" ]] || fail "completing '$*': '$got', expected '$expected'"
}
expect_words "apply" brimvale-xf ap
expect_words "--out-type|--output-dir" brimvale-xf apply --out
expect_words "flac" brimvale-xf apply --type fl
expect_words "--signal" brimvale-xf generate --sig
expect_words "apply" brimvale-xf help ap                          # commands after help
expect_words "my folder|my song.wav" brimvale-xf apply my         # one reply per name
expect_words "my song.wav" brimvale-xf apply other.wav "my s"
expect_words "my folder" brimvale-xf apply --output-dir m         # folders only
expect_words "cutoff-range=|cutoff=" brimvale-xf apply --set cut  # setting names
expect_words "off|on" brimvale-xf info --set mute =               # a switch's values
expect_words "off" brimvale-xf apply --set bypass = of
expect_words "" brimvale-xf apply --set q =                       # a number
expect_words "" brimvale-xf apply --block ""

echo "manual page and completion: ok"
