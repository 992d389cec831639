#!/bin/sh
# A full-screen mode the display refuses: screens_test.sh WINDOWS_DIR PREFIX WORK SCREEN_GRAB
# SCREEN_CHECK. Wine's 1024x768 virtual desktop has no 1000x500 mode, so the show takes the
# desktop's own 1024x768, borderless, with no question asked, and draws its 2:1 picture scaled
# into the largest centred area of that shape, 1024x512 at 128 from the top, black above and
# below; Escape ends it with exit 0 and the desktop as it was.
set -eu
windows="$1"
WORK="$3"
SCREEN_GRAB="$4"
SCREEN_CHECK="$5"
PID=""
. "$(dirname "$0")/wine_session.sh"
begin_wine_test "$2"

cd "$windows"
QUILLOX_TRACE=1 wine ./quillox.exe --fullscreen --size 1000x500 >"$WORK/out" 2>&1 &
PID=$!
wait_frames
show=$(wait_window TNL) || fail "the show's window never appeared"
[ -z "$(window_named "Vexo GL")" ] || fail "asked whether to use a window although the desktop would do"
[ "$(wine_desktop_size)" = 1024x768 ] || fail "the display changed to $(wine_desktop_size)"
geometry=$(xwininfo -id "$show" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[ "$geometry" = 1024x768 ] || fail "the full-screen window is $geometry, not the desktop's 1024x768"
# Frames keep coming; any of them will do, the bars and the picture's extent are the same in all.
# A busy machine may not have shown one yet: look again for a while.
origin=$(xwininfo -id "$show" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 } END { print x, y }')
set -- $origin
for _ in $(seq 100); do
  "$SCREEN_GRAB" "$WORK/shot.png" || fail "no screenshot"
  "$SCREEN_CHECK" "$WORK/shot.png" - "$1" $(($2 + 128)) 1024 512 "$1" "$2" 1024 768 >"$WORK/verdict" 2>&1 && break
  sleep 0.1
done
grep -q "^pass" "$WORK/verdict" || fail "$(cat "$WORK/verdict")"
cat "$WORK/verdict"
press_until_exit "$show" Escape
wait_exit || fail "Escape ended the show with exit status $?"
[ "$(wine_desktop_size)" = 1024x768 ] || fail "the display was left at $(wine_desktop_size)"
echo "PASS"
