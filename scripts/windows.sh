#!/bin/sh
# Builds the Windows program with MinGW-w64: build-windows/quillox.exe (x86_64) with datas/ beside
# it, and with --i686 also build-windows-i686/quillox.exe (32-bit, Windows XP SP3 and later).
#
#   scripts/windows.sh [--i686]
#
# The data tools run natively first (build/), and the Windows build takes their output: the
# pictures, music, sample and duck are the Linux program's very bytes. Both builds are static: the
# .exe needs nothing but Windows' own DLLs.
set -eu
cd "$(dirname "$0")/.."

i686=0
while [ $# -gt 0 ]; do
  case "$1" in
    --i686) i686=1 ;;
    *) echo "usage: scripts/windows.sh [--i686]" >&2; exit 2 ;;
  esac
  shift
done

./scripts/install-deps.sh windows
jobs="$(nproc)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUILLOX_ALL_TESTS=OFF >/dev/null
cmake --build build -j"$jobs" --target quillox_pictures_generate quillox_pictures_pack music_data quillox_duck_model quillox_windows_icon

build_for() {
  cmake -S . -B "$2" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$1.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DQUILLOX_NATIVE_BUILD="$PWD/build" >/dev/null
  cmake --build "$2" -j"$jobs"
  echo "windows.sh: $2/quillox.exe ($1), with its datas/ beside it"
}
build_for x86_64 build-windows
[ "$i686" -eq 0 ] || build_for i686 build-windows-i686
