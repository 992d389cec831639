#!/bin/sh
# Installs what is needed, builds, and plays the show from the build directory.
# On a machine with no display it renders the show to quillox.mp4 instead, and says so.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
cd build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "play.sh: no display here, so the show is rendered to $(pwd)/quillox.mp4 instead of played."
  exec ./quillox --capture quillox.mp4 "$@"
fi
exec ./quillox "$@"
