#!/bin/sh
# Full screen on Wine's virtual desktops, judged from a screenshot:
#   screens_test.sh CASE WINDOWS_DIR PREFIX WORK SCREEN_GRAB SCREEN_CHECK WINDOW_CHANGES
# CASE    desktop          asked                        the show gets
# refused  1024x768 (4:3)   --fullscreen --size 1000x500  no such mode: the desktop's own 1024x768,
#                                                         borderless, no question asked; the 2:1
#                                                         picture at 1024x512+0+128, black above
#                                                         and below
# desktop  1280x720 (16:9)  --fullscreen-desktop          the desktop's 1280x720 although 800x600
#                           --size 800x600                would be accepted; the picture at
#                                                         960x720+160+0, black left and right
# modechange  1280x720      --fullscreen --size 800x600   the display changes to 800x600 (what
#                                                         makes the case above mean something)
# Escape ends each with exit 0. The desktop's window is watched the whole time: it takes no other
# size than the cases say (desktop: none at all), and is at its own size again at the end.
# The 16:9 desktop is one of its own ("Wide", made here in the prefix's registry beside the 4:3
# "Default" every other test uses), started for the run by Wine's explorer; it goes with the run.
set -eu
case_name="$1"
windows="$2"
WORK="$4"
SCREEN_GRAB="$5"
SCREEN_CHECK="$6"
WINDOW_CHANGES="$7"
PID=""
WATCHER=""
. "$(dirname "$0")/wine_session.sh"
begin_wine_test "$3"
trap 'stop_wine; [ -n "$WATCHER" ] && kill "$WATCHER" 2>/dev/null; [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null' EXIT

# name  size  option  picture  window-during  area-in-window (x y w h)
case "$case_name" in
  refused) set -- Default 1024x768 --fullscreen 1000x500 1024x768 "0 128 1024 512" ;;
  desktop) set -- Wide 1280x720 --fullscreen-desktop 800x600 1280x720 "160 0 960 720" ;;
  modechange) set -- Wide 1280x720 --fullscreen 800x600 800x600 "0 0 800 600" ;;
  *) fail "unknown case $case_name" ;;
esac
desktop_name=$1 desktop=$2 option=$3 picture=$4 during=$5 area=$6

# The size of the Wine desktop window titled "$desktop_name - Wine desktop", and its id.
desktop_line() { xwininfo -root -tree 2>/dev/null | grep -F "\"$desktop_name - Wine desktop\"" | head -n1; }
desktop_size() { desktop_line | sed -n 's/.* \([0-9][0-9]*\)x\([0-9][0-9]*\)+.*/\1x\2/p'; }

cd "$windows"
if [ "$desktop_name" = Default ]; then
  QUILLOX_TRACE=1 wine ./quillox.exe "$option" --size "$picture" >"$WORK/out" 2>&1 &
else
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v "$desktop_name" /d "$desktop" /f >/dev/null 2>&1 ||
    fail "could not make the $desktop_name desktop"
  QUILLOX_TRACE=1 wine explorer "/desktop=$desktop_name" ./quillox.exe "$option" --size "$picture" >"$WORK/out" 2>&1 &
fi
PID=$!
# The desktop's every size from as early as it shows; a mode change resizes it.
for _ in $(seq 600); do
  [ -n "$(desktop_line)" ] && break
  running "$PID" || fail "the program ended before its desktop appeared: $(tail -n 3 "$WORK/out")"
  sleep 0.1
done
desktop_id=$(desktop_line | awk '{ print $1 }')
[ -n "$desktop_id" ] || fail "no Wine desktop named $desktop_name"
"$WINDOW_CHANGES" "$desktop_id" 600 >"$WORK/desktop-changes" 2>&1 &
WATCHER=$!
wait_frames
show=$(wait_window TNL) || fail "the show's window never appeared"
[ -z "$(window_named "Vexo GL")" ] || fail "asked whether to use a window although the desktop would do"
[ "$(desktop_size)" = "$during" ] || fail "the display is $(desktop_size) during the show, expected $during"
geometry=$(xwininfo -id "$show" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[ "$geometry" = "$during" ] || fail "the full-screen window is $geometry, not the display's $during"
# Frames keep coming; any of them will do, the bars and the picture's extent are the same in all.
# A busy machine may not have shown one yet: look again for a while.
origin=$(xwininfo -id "$show" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 } END { print x, y }')
set -- $origin $area
x=$1 y=$2
set -- $(($1 + $3)) $(($2 + $4)) "$5" "$6" "$x" "$y" "${during%x*}" "${during#*x}"
for _ in $(seq 100); do
  "$SCREEN_GRAB" "$WORK/shot.png" || fail "no screenshot"
  "$SCREEN_CHECK" "$WORK/shot.png" - "$@" >"$WORK/verdict" 2>&1 && break
  sleep 0.1
done
# QUILLOX_SCREENS_KEEP=DIR keeps the screenshot, for a reader to look at.
[ -n "${QUILLOX_SCREENS_KEEP:-}" ] && cp "$WORK/shot.png" "$QUILLOX_SCREENS_KEEP/windows-screens.$case_name.png"
grep -q "^pass" "$WORK/verdict" || fail "$(cat "$WORK/verdict")"
echo "display $during, window $geometry; $(cat "$WORK/verdict")"
press_until_exit "$show" Escape
wait_exit || fail "Escape ended the show with exit status $?"
[ "$desktop_name" != Default ] || [ "$(desktop_size)" = "$desktop" ] || fail "the display was left at $(desktop_size)"
# A named desktop goes with its last program: what it did up to then is in the watcher's lines.
for _ in $(seq 50); do running "$WATCHER" || break; sleep 0.1; done
kill "$WATCHER" 2>/dev/null || true
wait "$WATCHER" 2>/dev/null || true
WATCHER=""
sizes=$(sed -n 's/^configure \([0-9]*x[0-9]*\)+.*/\1/p' "$WORK/desktop-changes" | uniq | tr '\n' ' ')
echo "the desktop's sizes while the show ran: ${sizes:-none}"
others=$(sed -n 's/^configure \([0-9]*x[0-9]*\)+.*/\1/p' "$WORK/desktop-changes" | grep -vx "$desktop" | sort -u | tr '\n' ' ')
expected_others=""
[ "$during" = "$desktop" ] || expected_others="$during "
[ "$others" = "$expected_others" ] || fail "the desktop took the sizes '$sizes', expected $desktop${expected_others:+ and $expected_others}only"
last=$(sed -n 's/^configure \([0-9]*x[0-9]*\)+.*/\1/p' "$WORK/desktop-changes" | tail -n 1)
[ -z "$last" ] || [ "$last" = "$desktop" ] || fail "the desktop was left at $last"
echo "PASS"
