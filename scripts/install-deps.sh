#!/bin/sh
# Installs every Debian package Quillox needs to build, play, test and make its data.
# Idempotent: apt-get skips what is already there. Runs apt-get as root, through sudo otherwise.
set -eu

PACKAGES="
  build-essential cmake pkg-config git
  libsdl2-dev libgl1-mesa-dev libglu1-mesa-dev libegl-mesa0 libgl1-mesa-dri
  libvorbis-dev
  libcairo2-dev fonts-courier-prime fonts-dejavu-core
  libgtk-3-dev
  libpng-dev
  googletest libgtest-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils libx11-dev
  sox ffmpeg
  assimp-utils libassimp-dev lib3ds-dev openscenegraph
  clang libclang-rt-14-dev
  emscripten chromium nodejs
  lintian appstream desktop-file-utils mmdebstrap brotli zip
  ccache stress-ng
  webp
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev libstb-dev wine wine64
"

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
else
  SUDO="sudo"
fi

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

# The web tests drive Chromium with playwright-core from npm. A Node installed from elsewhere
# brings its own npm, which Debian's npm package would clash with: only ask for it when missing.
if ! command -v npm >/dev/null 2>&1; then
  missing="$missing npm"
fi

if [ -n "$missing" ]; then
  echo "install-deps: installing$missing"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
fi
