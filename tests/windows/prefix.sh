#!/bin/sh
# Makes the Wine prefix the Windows tests share: prefix.sh DIR. Done without a display, as a
# fresh prefix wants; the registry then gives it a 1024x768 virtual desktop.
set -eu
prefix="$1"
rm -rf "$prefix"
mkdir -p "$prefix"
WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES WINEARCH
unset DISPLAY
wineboot --init >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
# Everything started here ends before a test starts the program on its display.
wineserver -w
[ -f "$prefix/system.reg" ] || { echo "prefix.sh: wineboot made no prefix in $prefix" >&2; exit 1; }
grep -q '"Default"="1024x768"' "$prefix/user.reg" || { echo "prefix.sh: the virtual desktop was not set" >&2; exit 1; }
echo "prefix.sh: Wine prefix ready in $prefix"
