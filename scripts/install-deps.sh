#!/bin/sh
# Installs the Debian packages one kind of work needs; each script asks for its own group.
#
#   scripts/install-deps.sh GROUP...          install what GROUP needs (apt, as root or through sudo)
#   scripts/install-deps.sh --missing GROUP...  print the packages not installed, install nothing
#   scripts/install-deps.sh --list GROUP...     print every package the groups name, one a line
#
#   play     build the program and its data, and play the show (scripts/play.sh)
#   capture  record the show to a video (ffmpeg; play.sh on a machine with no display)
#   web      build and serve the web version (scripts/web.sh)
#   windows  cross-build the Windows program (scripts/windows.sh)
#   test     everything the test suite runs: play, capture, web and windows, the test tools
#            and Wine (scripts/test.sh)
#   release  what scripts/release.sh and tests/release/check.sh use: play, web and windows, the
#            archivers and Debian's package checks
#
# Idempotent: apt-get skips what is already there.
set -eu

usage() { echo "usage: scripts/install-deps.sh [--missing|--list] play|capture|web|windows|test|release..." >&2; exit 2; }

# The libraries the program links and the tools that make its data (Cairo with the two fonts the
# pictures are set in), and Mesa to draw with.
play="build-essential cmake pkg-config
  libsdl2-dev libgl1-mesa-dev libglu1-mesa-dev libegl-mesa0 libgl1-mesa-dri
  libvorbis-dev libcairo2-dev fonts-courier-prime fonts-dejavu-core fonts-dejavu-extra libgtk-3-dev libpng-dev
  libwebp-dev zlib1g-dev libzopfli-dev libpulse-dev libasound2-dev"
capture="ffmpeg"
web="emscripten chromium nodejs webp"
windows="g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32 libz-mingw-w64-dev libstb-dev"
test_tools="git googletest libgtest-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils libx11-dev weston xwayland
  sox assimp-utils libassimp-dev lib3ds-dev openscenegraph
  clang libclang-rt-14-dev ccache stress-ng wine wine64 wine32:i386 firefox-esr
  pulseaudio pulseaudio-utils python3-numpy apitrace apitrace-tracers:i386"
release_tools="lintian appstream desktop-file-utils mmdebstrap dpkg-dev brotli zip faketime"

missing_only=0
list_only=0
case "${1:-}" in
  --missing) missing_only=1; shift ;;
  --list) list_only=1; shift ;;
esac
[ $# -gt 0 ] || usage
packages=""
needs_npm=0
for group in "$@"; do
  case "$group" in
    play) packages="$packages $play" ;;
    capture) packages="$packages $play $capture" ;;
    web) packages="$packages $play $web" ;;
    windows) packages="$packages $play $windows" ;;
    test) packages="$packages $play $capture $web $windows $test_tools"; needs_npm=1 ;;
    release) packages="$packages $play $web $windows $release_tools"; needs_npm=1 ;;
    *) usage ;;
  esac
done

if [ "$list_only" -eq 1 ]; then
  printf '%s\n' $packages | LC_ALL=C sort -u
  exit 0
fi

missing=""
for p in $(printf '%s\n' $packages | LC_ALL=C sort -u); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
# The web pages are driven with playwright-core from npm. A Node installed from elsewhere brings
# its own npm, which Debian's npm package would clash with: only ask for it when missing.
if [ "$needs_npm" -eq 1 ] && ! command -v npm >/dev/null 2>&1; then
  missing="$missing npm"
fi

if [ "$missing_only" -eq 1 ]; then
  printf '%s\n' $missing
  exit 0
fi
[ -n "$missing" ] || exit 0
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
else
  sudo="sudo"
fi
echo "install-deps: installing$missing"
# wine32 (the 32-bit Windows program's tests) and apitrace's wrapper for it come from Debian's
# i386 architecture.
case " $missing " in
  *":i386 "*)
    dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386 ;;
esac
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
