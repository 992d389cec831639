#!/bin/sh
# Builds the Windows program for the tests: build_windows.sh SOURCE NATIVE_BUILD OUT_DIR.
# OUT_DIR/x86_64/quillox.exe (with datas/ beside it), which the tests run under Wine, and
# OUT_DIR/i686/quillox.exe, the 32-bit build, compiled and checked but not run (these machines
# cannot execute 32-bit x86 code). The data come from NATIVE_BUILD, this tree's own.
set -eu
source_dir="$1"
native="$2"
out="$3"
jobs="$(nproc)"
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
for arch in x86_64 i686; do
  cmake -S "$source_dir" -B "$out/$arch" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQUILLOX_NATIVE_BUILD="$native" $launcher >/dev/null
  cmake --build "$out/$arch" -j"$jobs"
  exe="$out/$arch/quillox.exe"
  # Static: nothing but Windows' own DLLs, or the program silently fails to start elsewhere.
  imports=$("${arch}-w64-mingw32-objdump" -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
  echo "build_windows.sh: $arch quillox.exe, $(stat -c %s "$exe") bytes, imports: $imports"
  for dll in $imports; do
    case "$dll" in
      kernel32.dll|user32.dll|gdi32.dll|opengl32.dll|glu32.dll|winmm.dll|msvcrt.dll|advapi32.dll|shell32.dll|ole32.dll|api-ms-win-*) ;;
      *) echo "build_windows.sh: $arch quillox.exe needs $dll, which Windows does not have" >&2; exit 1 ;;
    esac
  done
done
