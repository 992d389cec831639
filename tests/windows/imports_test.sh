#!/bin/sh
# check_imports.sh meets small programs built to break each of its rules: imports_test.sh WORK.
# Each case is built here with the same MinGW-w64 as the show; the check must let the plain one
# through and refuse every other for the reason the case is about. Without this, a check that
# refused nothing would pass every build.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work="$1"
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

cat >"$work/plain.c" <<'C'
#include <windows.h>
#include <stdio.h>
int main(void) { FILE* f = freopen("CONOUT$", "w", stdout); return (int)(GetTickCount() & 1) + (f == NULL); }
C
cat >"$work/tick64.c" <<'C'
#include <windows.h>
int main(void) { return (int)(GetTickCount64() & 1); }
C
cat >"$work/freopen_s.c" <<'C'
#include <stdio.h>
int main(void) { FILE* f = NULL; return freopen_s(&f, "CONOUT$", "w", stdout); }
C
cat >"$work/condition.c" <<'C'
#include <windows.h>
int main(void) { CONDITION_VARIABLE c; InitializeConditionVariable(&c); WakeConditionVariable(&c); return 0; }
C
cat >"$work/dynamic.cpp" <<'C'
#include <string>
int main(int argc, char**) { return static_cast<int>(std::to_string(argc).size()); }
C

# case  arch  minimum  source  compiler flags  words the refusal must hold ("" = accepted)
cases='plain i686 5.1 plain.c -static|
tick64 i686 5.1 tick64.c -static -D_WIN32_WINNT=0x0600|kernel32.dll GetTickCount64 (Windows 6.0)
freopen_s i686 5.1 freopen_s.c -static|msvcrt.dll freopen_s (Windows 6.0)
condition x86_64 5.2 condition.c -static -D_WIN32_WINNT=0x0600|kernel32.dll InitializeConditionVariable (Windows 6.0)
vista-header i686 5.1 plain.c -static -Wl,--major-subsystem-version,6,--minor-subsystem-version,0|asks for Windows 6.0 (subsystem version)
vista-header-ok x86_64 6.0 tick64.c -static -D_WIN32_WINNT=0x0600 -Wl,--major-subsystem-version,6,--minor-subsystem-version,0,--major-os-version,6,--minor-os-version,0|
dynamic i686 5.1 dynamic.cpp -shared-libgcc|which is not one of Windows'"'"' own DLLs'
printf '%s\n' "$cases" | while IFS='|' read -r program_case expected; do
  set -- $program_case
  name="$1" arch="$2" minimum="$3" source="$4"
  shift 4
  # The plain case links as the show does: with the minimum's own PE header.
  major=${minimum%.*} minor=${minimum#*.}
  header="-Wl,--major-subsystem-version,$major,--minor-subsystem-version,$minor,--major-os-version,$major,--minor-os-version,$minor"
  case "$*" in *subsystem-version*) header="" ;; esac
  case "$source" in *.cpp) compiler="$arch-w64-mingw32-g++-win32" ;; *) compiler="$arch-w64-mingw32-gcc-win32" ;; esac
  "$compiler" -O1 -o "$work/$name.exe" "$work/$source" "$@" $header || fail "$name: the case does not build"
  if sh "$here/check_imports.sh" "$work/$name.exe" "$arch" "$minimum" >"$work/$name.out" 2>&1; then
    [ -z "$expected" ] || fail "$name: accepted, though it should be refused for \"$expected\": $(cat "$work/$name.out")"
  else
    [ -n "$expected" ] || fail "$name: refused: $(cat "$work/$name.out")"
    grep -qF -- "$expected" "$work/$name.out" || fail "$name: refused, but not for \"$expected\": $(cat "$work/$name.out")"
  fi
  echo "$name: $( [ -n "$expected" ] && echo "refused: $expected" || echo accepted)"
done
echo "PASS"
