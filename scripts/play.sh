#!/bin/sh
# Installs what is needed, builds, and plays the show from the build directory.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
cd build
exec ./quillox "$@"
