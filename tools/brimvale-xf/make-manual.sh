#!/usr/bin/env bash
# Writes the manual page of brimvale-xf from the program's own help: help2man for the
# program, then a section with each command's help.
# Usage: make-manual.sh PROGRAM OUTPUT
set -euo pipefail
program=$1
output=$2
include=$(mktemp)
trap 'rm -f "$include"' EXIT
help=$("$program" --help)
commands=$(sed -n '/^Subcommands:/,/^$/p' <<<"$help" | awk 'NR > 1 && NF && $1 != "help" {print $1}')
# The lines of the help's paragraph that starts with $1, as they are.
paragraph() {
  echo ".nf"
  sed -n "/^$1:/,/^\$/p" <<<"$help" | sed -e '1d' -e '/^$/d' -e 's/\\/\\e/g'
  echo ".fi"
}
{
  echo "[=EXAMPLES]"
  paragraph Examples
  echo "[EXIT STATUS]"
  paragraph "Exit status"
  echo "[COMMANDS]"
  for command in $commands; do
    echo ".SS $command"
    echo ".nf"
    "$program" "$command" --help | sed -e 's/\\/\\e/g' -e 's/^[.'\'']/\\\&&/'
    echo ".fi"
  done
} >"$include"
help2man --no-info --name="filter audio files through the Brimvale-XF module" \
  --include="$include" --output="$output" "$program"
