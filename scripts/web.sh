#!/bin/sh
# Builds the web version into build-web/site/ and serves it on 127.0.0.1, printing the address.
#
#   scripts/web.sh [--no-serve] [--port N]
#
# The data tools run natively first (build/), and the web build (em++, build-web/) takes their
# output: the pictures, music, sample and duck are the desktop program's very bytes.
set -eu
cd "$(dirname "$0")/.."

serve=1
port=8080
while [ $# -gt 0 ]; do
  case "$1" in
    --no-serve) serve=0 ;;
    --port) shift; port="${1:?--port needs a number}" ;;
    *) echo "usage: scripts/web.sh [--no-serve] [--port N]" >&2; exit 2 ;;
  esac
  shift
done

./scripts/install-deps.sh web
jobs="$(nproc)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUILLOX_ALL_TESTS=OFF >/dev/null
cmake --build build -j"$jobs" --target quillox_pictures_generate music_data quillox_duck_model quillox-picture-order

# Debian's Emscripten runs its JavaScript tools with the system's Node, which must find Debian's
# own Node modules (the minifier of the -O2 link) there.
NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
export NODE_PATH
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DQUILLOX_NATIVE_BUILD="$PWD/build" >/dev/null
cmake --build build-web -j"$jobs"
echo "web.sh: the page is in build-web/site/"

if [ "$serve" -eq 1 ]; then
  exec node web/drive/serve.mjs build-web/site "$port"
fi
