#!/usr/bin/env bash
# Checks the built module file as a host's loader and standard tools see it: its name,
# exactly three exported functions, and the version record.
set -euo pipefail
module=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(basename "$module")" = "Brimvale-XF.so" ] || fail "file is named $(basename "$module")"

exports=$(nm -D --defined-only "$module" | awk '{print $2 " " $3}' | sort)
expected=$'T LoadEffect\nT UnLoadEffect\nT ZelQuarDefProps'
[ "$exports" = "$expected" ] || fail "exported symbols are:"$'\n'"$exports"

notes=$(readelf -n "$module")
grep -q 'Brimvale-XF' <<<"$notes" || fail "no version note owned by Brimvale-XF"
strings=$(readelf -p .note.version "$module")
for field in FileVersion=2.3.0.7 ProductVersion=2.3.0.7 FileDescription=Brimvale-XF \
             InternalName=Brimvale-XF OriginalFilename=Brimvale-XF ProductName=Brimvale-XF; do
  grep -qF "$field" <<<"$strings" || fail "version record lacks $field"
done
echo "exports and version record: ok"
