#!/bin/sh
# Builds the web version for the web tests, from this build tree's generated data.
#   build_web.sh SOURCE_DIR WEB_BUILD_DIR NATIVE_BUILD_DIR
set -eu
source_dir="$1"
web_build="$2"
native_build="$3"
# Debian's Emscripten runs its JavaScript tools with the system's Node, which must find Debian's
# own Node modules there.
NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
export NODE_PATH
emcmake cmake -S "$source_dir" -B "$web_build" -DCMAKE_BUILD_TYPE=Release -DQUILLOX_NATIVE_BUILD="$native_build"
cmake --build "$web_build" -j2
test -f "$web_build/site/quillox.wasm"
