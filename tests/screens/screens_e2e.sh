#!/bin/sh
# The show's picture on screens and windows of other sizes, judged from a screenshot:
#   screens_e2e.sh QUILLOX HELD_FRAME SCREEN_GRAB SCREEN_CHECK WINDOW_CHANGES CASE
# CASE: x11-fullscreen-WxH   Xvfb at 1920x1080 with no mode but its own, no window manager
#       x11-window-WxH       an 800x600 window resized to WxH (as a window manager would)
#       x11-desktop-WxH      --fullscreen-desktop on Xvfb at 1920x1080 that DOES list the WxH mode:
#                            the desktop's 1920x1080 all the same, the picture centred, and the
#                            screen never changes mode (RandR before, during and after; the root
#                            window's every size change watched throughout)
#       x11-modechange-WxH   the same screen with --fullscreen: the mode changes to WxH, the frame
#                            is the reference's bytes, and 1920x1080 comes back (what makes the
#                            case above mean something)
#       x11-nofbo-WxH        full screen as x11-fullscreen, on a driver without framebuffer objects
#                            (Mesa told to offer OpenGL 2.1 without them): drawn in place at the
#                            centred area's size
#       xwayland-fullscreen-WxH  weston (headless) through XWayland
#       wayland-fullscreen-WxH   weston as a native Wayland client
#       wayland-scaled-WxH       the same on a desktop scaled 2x (960x540 points, 1920x1080 pixels):
#                                the picture fills the pixels, not the points
#       x11-leave-WxH, xwayland-leave-WxH  the show itself, full screen at the desktop's size,
#                                ended by SIGTERM: the window goes straight off the screen, never
#                                shown as a window of another size on the way out
#       x11-desktop-leave-WxH    the same with --fullscreen-desktop on a screen listing the mode:
#                                nothing flashes, and the screen's mode never changes
#       wayland-signal-INT|TERM  the show itself, full screen on native Wayland, ended by a signal
#                                (a terminal's Ctrl-C, a session's SIGTERM): no crash, shut down
#                                in order
# x11-window-800x600 is the window left at its chosen size: the frame must be the reference's
# bytes exactly.
# The frame at music time 35 s (the cube lattice, bright to its edges) is held on screen by
# held_frame (the show's own window and frame loop on the fixed step) and compared with the frame
# `quillox --screenshot` draws at the chosen size, scaled to where the picture must be.
set -u
QUILLOX=$1
HELD_FRAME=$2
SCREEN_GRAB=$3
SCREEN_CHECK=$4
WINDOW_CHANGES=$5
CASE=$6
WORK=$(mktemp -d)
PID=""
XVFB_PID=""
WESTON_PID=""
SCREEN_WATCHER=""
trap '[ -n "$PID" ] && kill "$PID" 2>/dev/null; [ -n "$WESTON_PID" ] && kill "$WESTON_PID" 2>/dev/null;
  [ -n "$SCREEN_WATCHER" ] && kill "$SCREEN_WATCHER" 2>/dev/null; kill $XVFB_PID 2>/dev/null; rm -rf "$WORK"' EXIT

fail() {
  echo "FAIL: $CASE: $*"
  echo "--- program output:"; cat "$WORK/out" 2>/dev/null
  [ -f "$WORK/weston.log" ] && { echo "--- weston:"; tail -n 20 "$WORK/weston.log"; }
  # Kept for whoever looks into it.
  [ -f "$WORK/shot.png" ] && cp "$WORK/shot.png" "$PWD/screens_e2e.$CASE.png" && echo "screenshot: $PWD/screens_e2e.$CASE.png"
  exit 1
}
. "$(dirname "$0")/../support/x_session.sh"

kind=${CASE%-*}
size=${CASE##*-}
SECONDS_AT=35
FPS=10
PICTURE=800x600
case "$kind" in *-fullscreen | wayland-scaled | x11-nofbo | x11-desktop | x11-modechange) PICTURE=$size ;; esac

# The reference: the same frame drawn headless at the chosen size.
case "$kind" in wayland-signal | *-leave) ;; *) false ;; esac ||
(cd "$(dirname "$QUILLOX")" && "$QUILLOX" --screenshot $SECONDS_AT "$WORK/reference.png" --size $PICTURE --fps $FPS) \
  >"$WORK/reference.log" 2>&1 || { cat "$WORK/reference.log"; fail "no reference frame"; }

start_held_frame() {
  # shellcheck disable=SC2086  # HELD_ENV: words for env, set by the case
  (cd "$(dirname "$QUILLOX")" && exec env ${HELD_ENV:-} "$HELD_FRAME" --size $PICTURE "$@" --at $SECONDS_AT --fps $FPS --go "$WORK/go") \
    >"$WORK/out" 2>&1 &
  PID=$!
}

wait_held() {
  for _ in $(seq 1200); do
    grep -q "^held" "$WORK/out" && return 0
    running "$PID" || fail "held_frame ended before holding its frame"
    sleep 0.1
  done
  fail "the frame was not drawn within two minutes"
}

# A private weston on a socket of its own; $1: the backend's options.
start_weston() {
  XDG_RUNTIME_DIR="$WORK/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
  # --debug: weston-screenshooter's protocol is offered only then.
  weston "$@" --use-pixman --width "${OUTPUT_WIDTH:-1920}" --height "${OUTPUT_HEIGHT:-1080}" --socket=quillox-screens --idle-time=0 --debug \
    >"$WORK/weston.log" 2>&1 &
  WESTON_PID=$!
  for _ in $(seq 300); do
    [ -S "$XDG_RUNTIME_DIR/quillox-screens" ] && return 0
    running "$WESTON_PID" || fail "weston did not start"
    sleep 0.1
  done
  fail "weston did not open its socket"
}

weston_shot() {
  (cd "$WORK" && WAYLAND_DISPLAY=quillox-screens timeout 60 weston-screenshooter >/dev/null 2>&1) ||
    fail "weston-screenshooter failed"
  mv "$WORK"/wayland-screenshot-*.png "$WORK/shot.png" || fail "no screenshot from weston"
}

# Where the picture must be: the largest centred area of 4:3 in WIDTH x HEIGHT at X, Y.
expected_area() {
  awk -v x="$1" -v y="$2" -v w="$3" -v h="$4" 'BEGIN {
    if (w * 3 >= h * 4) { ah = h; aw = int(h * 4 / 3 + 0.5) } else { aw = w; ah = int(w * 3 / 4 + 0.5) }
    printf "%d %d %d %d\n", x + int((w - aw) / 2), y + int((h - ah) / 2), aw, ah }'
}

check() {
  # QUILLOX_SCREENS_KEEP=DIR keeps every case's screenshot, for a reader to look at.
  [ -n "${QUILLOX_SCREENS_KEEP:-}" ] && cp "$WORK/shot.png" "$QUILLOX_SCREENS_KEEP/screens.$CASE.png"
  "$SCREEN_CHECK" "$WORK/shot.png" "$WORK/reference.png" "$@" >"$WORK/verdict" 2>&1
  rc=$?
  cat "$WORK/verdict"
  [ $rc -eq 0 ] || fail "$(cat "$WORK/verdict")"
}

# The weston of the XWayland cases, and its X server as DISPLAY.
start_weston_xwayland() {
  start_weston --backend=headless-backend.so --xwayland
  for _ in $(seq 300); do
    display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$WORK/weston.log" | head -n 1)
    [ -n "$display" ] && break
    sleep 0.1
  done
  [ -n "$display" ] || fail "weston started no X server"
  export DISPLAY=$display SDL_VIDEODRIVER=x11
  unset WAYLAND_DISPLAY
}

# The screen's mode as RandR has it now, as WxH.
current_mode() { xrandr 2>/dev/null | sed -n 's/^Screen 0:.* current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p'; }

# Adds the mode $1 (WxH) to the list of the screen's output, so a full-screen show could switch to
# it; any timings do for Xvfb, which really switches (its root window takes the mode's size).
offer_mode() {
  output=$(xrandr | awk '/ connected/ { print $1; exit }')
  w=${1%x*} h=${1#*x}
  xrandr --newmode "$1" 60 "$w" $((w + 40)) $((w + 80)) $((w + 160)) "$h" $((h + 3)) $((h + 6)) $((h + 30)) &&
    xrandr --addmode "$output" "$1" || fail "could not add the $1 mode to the test screen"
  xrandr | grep -q "^ *$1 " || fail "the test screen does not list $1 after adding it"
  [ "$(current_mode)" = 1920x1080 ] || fail "the test screen starts at $(current_mode)"
}

# From now on, every size the screen takes: a mode change resizes the root window, so one shows
# as a "configure" line in $WORK/screen however soon it is undone.
watch_screen() {
  root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
  "$WINDOW_CHANGES" "$root" 900 >"$WORK/screen" 2>&1 &
  SCREEN_WATCHER=$!
  for _ in $(seq 100); do grep -q ready "$WORK/screen" && return 0; sleep 0.1; done
  fail "the screen's watcher did not start"
}

# Once the show has ended: the screen is back at 1920x1080, and the only other size it took on
# the way is $1 (none given: it never took another).
screen_went_through() {
  [ "$(current_mode)" = 1920x1080 ] || fail "the screen was left at $(current_mode)"
  sleep 0.5   # a size change's event reaches the watcher, though the server has moved on
  kill "$SCREEN_WATCHER" 2>/dev/null
  wait "$SCREEN_WATCHER" 2>/dev/null
  SCREEN_WATCHER=""
  # (RandR sends a mode change's new size more than once.)
  seen=$(sed -n 's/^configure \([0-9]*x[0-9]*\)+.*/\1/p' "$WORK/screen" | uniq | tr '\n' ' ')
  echo "the screen's sizes while the show ran: ${seen:-none}"
  others=$(sed -n 's/^configure \([0-9]*x[0-9]*\)+.*/\1/p' "$WORK/screen" | grep -vx 1920x1080 | sort -u | tr -d '\n')
  [ "$others" = "${1:-}" ] || fail "the screen took the sizes '$seen', expected 1920x1080${1:+ and $1} only"
}

# The show full screen at the desktop's size ($1: --fullscreen, or --fullscreen-desktop on a screen
# listing the mode) until SIGTERM; what its window does on the way out.
leave_fullscreen() {
  (cd "$(dirname "$QUILLOX")" && exec env QUILLOX_TRACE=1 "$QUILLOX" "$1" --size "$size") >"$WORK/out" 2>&1 &
  PID=$!
  id=$(wait_window TNL) || fail "no window titled TNL"
  wait_frames
  geometry=$(xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  [ "$geometry" = 1920x1080 ] || fail "full-screen window $geometry, expected the desktop's 1920x1080"
  "$WINDOW_CHANGES" "$id" 120 >"$WORK/changes" 2>&1 &
  watcher=$!
  for _ in $(seq 100); do grep -q ready "$WORK/changes" && break; sleep 0.1; done
  kill -TERM "$PID"
  wait_exit; rc=$?
  [ $rc -eq 0 ] || fail "exit status $rc after SIGTERM"
  wait "$watcher"
  echo "the window on the way out: $(tr '\n' ' ' <"$WORK/changes")"
  grep -Eq "^(unmap|destroy)$" "$WORK/changes" || fail "the window never left the screen"
  grep "^configure" "$WORK/changes" | grep -v " 1920x1080+" && fail "shown at another size on the way out"
  :
}

case "$kind" in
x11-leave)
  start_private_x 1920x1080x24
  leave_fullscreen --fullscreen
  ;;
x11-desktop-leave)
  start_private_x 1920x1080x24
  offer_mode "$size"
  watch_screen
  leave_fullscreen --fullscreen-desktop
  screen_went_through
  ;;
xwayland-leave)
  start_weston_xwayland
  leave_fullscreen --fullscreen
  ;;
x11-desktop | x11-modechange)
  start_private_x 1920x1080x24
  offer_mode "$size"
  watch_screen
  if [ "$kind" = x11-desktop ]; then start_held_frame --fullscreen-desktop; else start_held_frame --fullscreen; fi
  id=$(wait_window TNL) || fail "no window titled TNL"
  touch "$WORK/go"
  wait_held
  geometry=$(xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  during=$(current_mode)
  echo "window $geometry, screen mode $during during the show"
  "$SCREEN_GRAB" "$WORK/shot.png" || fail "no screenshot"
  if [ "$kind" = x11-desktop ]; then
    [ "$during" = 1920x1080 ] || fail "the screen changed to $during"
    [ "$geometry" = 1920x1080 ] || fail "full-screen window $geometry, expected the desktop's 1920x1080"
    check $(expected_area 0 0 1920 1080)
  else
    [ "$during" = "$size" ] || fail "the screen is at $during, not the asked $size: no mode change to compare with"
    [ "$geometry" = "$size" ] || fail "full-screen window $geometry in the $size mode"
    check 0 0 "${size%x*}" "${size#*x}"
  fi
  ;;
x11-fullscreen | x11-nofbo)
  start_private_x 1920x1080x24
  if [ "$kind" = x11-nofbo ]; then
    MESA_GL_VERSION_OVERRIDE=2.1
    MESA_EXTENSION_OVERRIDE="-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object -GL_EXT_framebuffer_blit"
    # Drawn at 1440x1080 rather than scaled from 800x600: finer, so a little further from the
    # scaled reference (2.15 of 255 on average when this was written).
    SCREEN_CHECK_MEAN=4
    export MESA_GL_VERSION_OVERRIDE MESA_EXTENSION_OVERRIDE SCREEN_CHECK_MEAN
  fi
  xrandr 2>/dev/null | grep -q " $size " && fail "the test screen lists the $size mode"
  start_held_frame --fullscreen
  id=$(wait_window TNL) || fail "no window titled TNL"
  touch "$WORK/go"
  wait_held
  geometry=$(xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  [ "$geometry" = 1920x1080 ] || fail "full-screen window $geometry, expected the desktop's 1920x1080"
  "$SCREEN_GRAB" "$WORK/shot.png" || fail "no screenshot"
  check $(expected_area 0 0 1920 1080)
  ;;
x11-window)
  start_private_x 1920x1080x24
  start_held_frame --windowed
  id=$(wait_window TNL) || fail "no window titled TNL"
  [ "$size" = 800x600 ] || xdotool windowsize "$id" "${size%x*}" "${size#*x}" || fail "xdotool could not resize the window"
  for _ in $(seq 100); do
    geometry=$(xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
    [ "$geometry" = "$size" ] && break
    sleep 0.1
  done
  [ "$geometry" = "$size" ] || fail "window $geometry after resizing to $size"
  touch "$WORK/go"
  wait_held
  "$SCREEN_GRAB" "$WORK/shot.png" || fail "no screenshot"
  corner=$(xwininfo -id "$id" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 } END { print x, y }')
  check $(expected_area $corner "${size%x*}" "${size#*x}") $corner "${size%x*}" "${size#*x}"
  ;;
xwayland-fullscreen)
  start_weston_xwayland
  start_held_frame --fullscreen
  wait_window TNL >/dev/null || fail "no window titled TNL"
  touch "$WORK/go"
  wait_held
  weston_shot
  check $(expected_area 0 0 1920 1080)
  ;;
wayland-fullscreen | wayland-scaled)
  # NOTE: weston's headless backend has no seat, and SDL 2.26's Wayland driver crashes in SDL_Init
  # without one; weston's X11 backend, on a private Xvfb, has the seat of that X server.
  start_private_x 1920x1080x24
  if [ "$kind" = wayland-scaled ]; then
    OUTPUT_WIDTH=960 OUTPUT_HEIGHT=540
    start_weston --backend=x11-backend.so --scale=2
  else
    start_weston --backend=x11-backend.so
  fi
  # NOTE: with Mesa drawing in software, weston receives only the part of each frame's buffer that
  # was drawn last (the picture): what it shows around it is black, whatever the bars were cleared
  # to (alpha 0 in its screenshot, which screen_check ignores). So here the bars are judged as the
  # viewer sees them; the X11 cases see the program's own clear.
  # Only Wayland: with DISPLAY set, SDL could fall back to the X server weston draws on.
  HELD_ENV="-u DISPLAY WAYLAND_DISPLAY=quillox-screens SDL_VIDEODRIVER=wayland"
  start_held_frame --fullscreen
  # No window list to ask: the window is made at the desktop's size, and the compositor's
  # configure arrives long before the last of the frames up to 35 s is drawn.
  touch "$WORK/go"
  wait_held
  weston_shot
  check $(expected_area 0 0 1920 1080)
  ;;
wayland-signal)
  start_private_x 1920x1080x24
  start_weston --backend=x11-backend.so
  # A shell starts its background jobs with SIGINT ignored; a terminal's Ctrl-C reaches a program
  # that has it.
  (cd "$(dirname "$QUILLOX")" && exec env --default-signal=INT -u DISPLAY WAYLAND_DISPLAY=quillox-screens \
    SDL_VIDEODRIVER=wayland QUILLOX_TRACE=1 "$QUILLOX" --fullscreen --size 800x600) >"$WORK/out" 2>&1 &
  PID=$!
  wait_frames
  kill -"$size" "$PID"
  wait_exit; rc=$?
  [ $rc -eq 0 ] || fail "exit status $rc after SIG$size, expected 0 (the show ends normally)"
  grep -q "quillox: context released" "$WORK/out" || fail "no orderly shutdown after SIG$size"
  echo "ok: $CASE"
  exit 0
  ;;
*) fail "unknown case" ;;
esac
case "$kind" in *-leave) echo "ok: $CASE"; exit 0 ;; esac
kill -TERM "$PID"
wait_exit; rc=$?
[ $rc -eq 0 ] || fail "held_frame exit code $rc after SIGTERM"
case "$kind" in
x11-desktop) screen_went_through ;;
x11-modechange) screen_went_through "$size" ;;
esac
echo "ok: $CASE"
