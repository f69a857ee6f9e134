#!/usr/bin/env bash
# The window's binary exports lv2ui_descriptor and nothing else of its own: the host kit,
# the analysis and the drawing stay inside, so that they cannot meet another plugin's
# symbols of the same name in a host.
#
# usage: check_exports.sh UI.so
set -euo pipefail
exports=$(nm -D --defined-only --format=posix "$1" |
  awk '$2 ~ /^[TDBR]$/ && $1 !~ /^(_edata|_end|__bss_start|_init|_fini)$/ { print $1 }')
if [ "$exports" != lv2ui_descriptor ]; then
  echo "exported besides lv2ui_descriptor:" >&2
  echo "$exports" | grep -v '^lv2ui_descriptor$' | head -n 20 >&2
  exit 1
fi
