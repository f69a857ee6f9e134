#!/usr/bin/env bash
# The plugin and the Python package measure with the response library, not with the
# command-line host's code: no build rule or source under lv2/ or python/ names a file of
# tools/. Usage: check_front_end_folders.sh SOURCE_DIR
set -euo pipefail
cd "$1"
# (Build trees inside them, such as the Python package's, are left out.)
if hits=$(grep -rnE '(^|[^a-z])tools/' lv2 python --exclude-dir=build --exclude-dir='*.egg-info' \
  --include='CMakeLists.txt' --include='*.cmake' --include='*.cpp' --include='*.h' \
  --include='*.py' --include='*.toml' --include='*.cfg'); then
  echo "FAIL: front ends reach into tools/:" >&2
  echo "$hits" >&2
  exit 1
fi
echo "lv2/ and python/ use nothing of tools/: ok"
