#!/bin/sh
# Builds the Windows program for the tests: build_windows.sh SOURCE NATIVE_BUILD OUT_DIR.
# OUT_DIR/x86_64/quillox.exe and OUT_DIR/i686/quillox.exe (each with datas/ beside it), which the
# tests run under Wine (the i686 one through wine32). Each is checked to start on the oldest
# Windows its toolchain file names (check_imports.sh), and its imports are listed in
# OUT_DIR/ARCH/imports.txt. The data come from NATIVE_BUILD, this tree's own.
set -eu
source_dir="$1"
native="$2"
out="$3"
here=$(cd "$(dirname "$0")" && pwd)
jobs="$(nproc)"
[ "$jobs" -le 6 ] || jobs=6
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
for arch in x86_64 i686; do
  cmake -S "$source_dir" -B "$out/$arch" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQUILLOX_NATIVE_BUILD="$native" $launcher >/dev/null
  cmake --build "$out/$arch" -j"$jobs"
  exe="$out/$arch/quillox.exe"
  minimum=$(sed -n 's/^set(QUILLOX_WINDOWS_MINIMUM \([0-9.]*\))$/\1/p' "$source_dir/cmake/mingw-w64-$arch.cmake")
  [ -n "$minimum" ] || { echo "build_windows.sh: cmake/mingw-w64-$arch.cmake names no minimum Windows" >&2; exit 1; }
  echo "build_windows.sh: $arch quillox.exe, $(stat -c %s "$exe") bytes"
  sh "$here/check_imports.sh" "$exe" "$arch" "$minimum" "$out/$arch/imports.txt"
done
