#!/bin/sh
# Checks that a Windows program can start on the oldest Windows it is built for:
# check_imports.sh EXE ARCH MINIMUM [IMPORTS_OUT], with ARCH i686 or x86_64 and MINIMUM a Windows
# version such as 5.1 (XP). Refused:
#   - a DLL that is not one of Windows' own (the program is static: nothing is installed beside it);
#   - an import that newer_windows_functions.txt says came after MINIMUM;
#   - a PE header asking for a newer Windows than MINIMUM (the loader refuses the program), or an
#     older one (it would then be started where it cannot run).
# IMPORTS_OUT, when given, gets every import as "dll function", one a line.
set -eu
exe="$1"
arch="$2"
minimum="$3"
out="${4:-}"
here=$(cd "$(dirname "$0")" && pwd)
objdump="${arch}-w64-mingw32-objdump"
fail() { echo "check_imports.sh: $exe: $*" >&2; exit 1; }

header=$("$objdump" -p "$exe") || fail "objdump cannot read it"
# Every import: "dll function", the DLL's name in lower case.
imports=$(printf '%s\n' "$header" | awk '
  /^\tDLL Name: / { dll = tolower($3); next }
  /^The Export Tables/ { dll = "" }
  dll != "" && /^\t[0-9a-f]+[ \t]+[0-9]+[ \t]+[A-Za-z_?@$]/ { print dll, $3 }' | LC_ALL=C sort -u)
[ -n "$imports" ] || fail "it imports nothing: not a program objdump understands"
[ -z "$out" ] || printf '%s\n' "$imports" >"$out"

problems=""
for dll in $(printf '%s\n' "$imports" | cut -d' ' -f1 | sort -u); do
  case "$dll" in
    kernel32.dll|user32.dll|gdi32.dll|opengl32.dll|glu32.dll|winmm.dll|msvcrt.dll|advapi32.dll|shell32.dll|ole32.dll) ;;
    *) problems="$problems
  it needs $dll, which is not one of Windows' own DLLs" ;;
  esac
done

# "5.1" -> 501, "10.0" -> 1000: versions compared as numbers.
number() { echo "$1" | awk -F. '{ printf "%d\n", $1 * 100 + $2 }'; }
floor=$(number "$minimum")
found=$(printf '%s\n' "$imports" | awk -v floor="$floor" '
  NR == FNR { if ($0 !~ /^#/ && NF == 3) { split($1, v, "."); since[$2 " " $3] = v[1] * 100 + v[2]; name[$2 " " $3] = $1 }; next }
  ($0 in since) && since[$0] > floor { printf "%s%s (Windows %s)", (n++ ? ", " : ""), $0, name[$0] }' \
  "$here/newer_windows_functions.txt" -)
[ -z "$found" ] || problems="$problems
  it imports what Windows $minimum lacks: $found"

field() { printf '%s\n' "$header" | sed -n "s/^$1[ \t]*//p"; }
subsystem="$(field MajorSubsystemVersion).$(field MinorSubsystemVersion)"
system="$(field MajorOSystemVersion).$(field MinorOSystemVersion)"
[ "$(number "$subsystem")" -eq "$floor" ] ||
  problems="$problems
  its PE header asks for Windows $subsystem (subsystem version), not $minimum"
[ "$(number "$system")" -eq "$floor" ] ||
  problems="$problems
  its PE header names Windows $system (operating system version), not $minimum"

[ -z "$problems" ] || fail "it would not start on Windows $minimum:$problems"
echo "check_imports.sh: $arch $(basename "$exe"): $(printf '%s\n' "$imports" | wc -l) imports from $(printf '%s\n' "$imports" | cut -d' ' -f1 | sort -u | paste -sd' ' -), all in Windows $minimum; PE header $subsystem"
