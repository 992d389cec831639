#!/bin/sh
# The GL subset against the desktop: builds the probe page with em++, captures it in headless
# Chromium, then draws the same probes through Mesa and compares (webgl_probe_compare).
# Usage: run_probes.sh COMPARE_PROGRAM WORK_DIR
# Exits 77 (skipped) only when em++ or Chromium is not installed.
set -eu
compare=$1
work=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

for tool in em++ chromium node; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

mkdir -p "$work/site" "$work/web" "$work/pictures"
cp "$source_dir/tests/webgl/probes.html" "$work/site/"
# The link at -O1 and above runs Debian's node tools, which look for their modules here.
export NODE_PATH=/usr/share/nodejs
flags="-std=c++17 -O1 -Wall -Wextra -I$source_dir"
em++ $flags -I"$source_dir/platform/webgl/include" -c "$source_dir/tests/webgl/probes.cpp" -o "$work/probes.o"
em++ $flags "$source_dir/tests/webgl/probe_page.cpp" "$source_dir"/platform/webgl/*.cpp "$work/probes.o" \
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sENVIRONMENT=web -o "$work/site/probes.js"

rm -f "$work"/web/*.rgb
node "$source_dir/tests/webgl/capture_probes.mjs" "$work/site" "$work/web"
"$compare" "$work/web" "$work/pictures"
echo "pictures of both sides and their differences: $work/pictures"
