#!/usr/bin/env bash
# The manual page and the bash completion that the build makes from brimvale-xf's own
# help. Usage: check_documentation.sh BUILD_DIR
set -euo pipefail
build=$1
manual=$build/share/man/man1/brimvale-xf.1
completion=$build/share/bash-completion/completions/brimvale-xf
fail() { echo "FAIL: $*" >&2; exit 1; }

page=$(MANWIDTH=200 man -l "$manual" 2>/dev/null) || fail "man cannot read $manual"
for text in "EXIT STATUS" "COMMANDS" "--output-dir DIR" "--no-dither" "--non-finite" \
  "130  interrupted" "brimvale-xf apply in.wav out.flac"; do
  grep -qF -- "$text" <<<"$page" || fail "the manual page lacks '$text'"
done

complete_words() {  # the words completion offers for the command line "$@" (last word partial)
  bash -c 'source "$0"; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _brimvale_xf; echo "${COMPREPLY[*]}"' \
    "$completion" "$@"
}
[[ $(complete_words brimvale-xf ap) == apply ]] || fail "command names"
[[ $(complete_words brimvale-xf apply --out) == "--output-dir --out-type" ]] ||
  fail "apply's options: $(complete_words brimvale-xf apply --out)"
[[ $(complete_words brimvale-xf apply --type fl) == flac ]] || fail "--type's values"
[[ $(complete_words brimvale-xf generate --sig) == --signal ]] || fail "generate's options"

echo "manual page and completion: ok"
