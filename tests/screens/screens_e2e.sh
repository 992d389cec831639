#!/bin/sh
# The show's picture on screens and windows of other sizes, judged from a screenshot:
#   screens_e2e.sh QUILLOX HELD_FRAME SCREEN_GRAB SCREEN_CHECK WINDOW_CHANGES CASE
# CASE: x11-fullscreen-WxH   Xvfb at 1920x1080 with no mode but its own, no window manager
#       x11-window-WxH       an 800x600 window resized to WxH (as a window manager would)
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
trap '[ -n "$PID" ] && kill "$PID" 2>/dev/null; [ -n "$WESTON_PID" ] && kill "$WESTON_PID" 2>/dev/null;
  kill $XVFB_PID 2>/dev/null; rm -rf "$WORK"' EXIT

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
case "$kind" in *-fullscreen | wayland-scaled | x11-nofbo) PICTURE=$size ;; esac

# The reference: the same frame drawn headless at the chosen size.
[ "$kind" = wayland-signal ] || [ "$kind" = x11-leave ] || [ "$kind" = xwayland-leave ] ||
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

# The show full screen at the desktop's size until SIGTERM; what its window does on the way out.
leave_fullscreen() {
  (cd "$(dirname "$QUILLOX")" && exec env QUILLOX_TRACE=1 "$QUILLOX" --fullscreen --size "$size") >"$WORK/out" 2>&1 &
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
  leave_fullscreen
  ;;
xwayland-leave)
  start_weston_xwayland
  leave_fullscreen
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
echo "ok: $CASE"
