#!/bin/sh
# The GL subset says once what it ignores: a scene that repeats an unsupported value every frame
# must not flood the console, also after more distinct values than the subset keeps (each printed
# line is printed once, whatever the rounds). Built with em++ and run in Node, compiled at once:
# this Emscripten would otherwise fetch the .wasm by a URL, which Node refuses for a file's path.
# Usage: complaints_test.sh WORK_DIR      Exits 77 (skipped) when em++ or node is not installed.
set -eu
work=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
for tool in em++ node; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done
mkdir -p "$work"
export NODE_PATH=/usr/share/nodejs
em++ -std=c++17 -O1 -I"$source_dir" "$source_dir/tests/webgl/complaints_main.cpp" "$source_dir"/platform/webgl/*.cpp \
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0 -o "$work/complaints.js"
node "$work/complaints.js" 2>"$work/complaints.txt"
lines=$(wc -l <"$work/complaints.txt")
distinct=$(sort -u "$work/complaints.txt" | wc -l)
if [ "$lines" -eq 0 ]; then
  echo "FAIL: nothing was said about the unsupported hint targets"
  exit 1
fi
if [ "$lines" -ne "$distinct" ]; then
  echo "FAIL: $lines lines printed, only $distinct of them different; repeated:"
  sort "$work/complaints.txt" | uniq -d | head -5
  exit 1
fi
echo "ok: $lines complaints, each printed once"
