#!/bin/sh
# Installs what is needed, builds, and plays the show from the build directory.
# On a machine with no display it renders the show to quillox.mp4 instead, and says so.
set -eu
cd "$(dirname "$0")/.."
headless=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  headless=1
fi
# Only what building and playing need; a machine with no display also needs ffmpeg for the video.
if [ "$headless" -eq 1 ]; then
  ./scripts/install-deps.sh play capture
else
  ./scripts/install-deps.sh play
fi
# Tests are built when GoogleTest is here, but no test tool is needed to build and play.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUILLOX_ALL_TESTS=OFF
cmake --build build -j"$(nproc)"
cd build
if [ "$headless" -eq 1 ]; then
  echo "play.sh: no display here, so the show is rendered to $(pwd)/quillox.mp4 instead of played."
  exec ./quillox --capture quillox.mp4 "$@"
fi
exec ./quillox "$@"
