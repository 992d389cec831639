#!/bin/sh
# An installed copy runs from any directory: install_e2e.sh BUILD_DIR
set -u
BUILD=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; cat "$WORK/log" 2>/dev/null; exit 1; }
cmake --install "$BUILD" --prefix "$WORK/prefix" >/dev/null || fail "install"
for f in bin/quillox share/quillox/datas/vm2005-4.ogg share/quillox/datas/s.pak share/quillox/datas/duck.3ds \
         share/applications/invalid.quillox.Quillox.desktop share/icons/hicolor/128x128/apps/quillox.png; do
  [ -f "$WORK/prefix/$f" ] || fail "not installed: $f"
done
mkdir "$WORK/elsewhere" && cd "$WORK/elsewhere" || fail "cd"
"$WORK/prefix/bin/quillox" --screenshot 80 shot.png --size 160x120 2>"$WORK/log" || fail "exit $?"
[ -s shot.png ] || fail "no screenshot"
grep -q "cannot" "$WORK/log" && fail "a data file was not found"
echo "ok: installed program runs from another directory"
