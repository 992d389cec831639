#!/bin/sh
# The show's window as a viewer meets it, on a private Xvfb server per case:
#   window_e2e.sh QUILLOX SEND_CLOSE CASE
# CASE: escape | close | fullscreen-yes | fullscreen-no | fullscreen-signal | fullscreen-interrupt
#       fullscreen-ok | fullscreen-desktop | fullscreen-ignored-interrupt
#       vsync-egl | no-vsync | benchmark   (the window's swaps wait for the display unless told
#                                           not to; the headless benchmark never waits)
set -u
QUILLOX=$1
SEND_CLOSE=$2
CASE=$3
WORK=$(mktemp -d)
PID=""
XVFB_PID=""
# Whatever happens, leave no program and no X server behind.
trap '[ -n "$PID" ] && kill "$PID" 2>/dev/null; kill $XVFB_PID 2>/dev/null; rm -rf "$WORK"' EXIT

fail() { echo "FAIL: $*"; echo "--- program output:"; cat "$WORK/out" 2>/dev/null; exit 1; }
. "$(dirname "$0")/../support/x_session.sh"

# A screen of 800x600 lists the 800x600 mode; a 1024x768 screen does not, and a full-screen show
# there takes the desktop's 1024x768 with the picture centred. The question whether to use a
# window instead comes only when the display refuses even that: QUILLOX_REFUSE_DESKTOP_FULLSCREEN
# makes this one refuse.
SCREEN=1024x768x24
[ "$CASE" = fullscreen-ok ] && SCREEN=800x600x24
start_private_x "$SCREEN"
case "$CASE" in
fullscreen-yes | fullscreen-no | fullscreen-signal | fullscreen-interrupt | fullscreen-ignored-interrupt)
  export QUILLOX_REFUSE_DESKTOP_FULLSCREEN=1 ;;
esac

expect_order() {
  grep -E "audio stopped|scenes released|context released" "$WORK/out" | tr '\n' '|' > "$WORK/order"
  [ "$(cat "$WORK/order")" = "quillox: audio stopped|quillox: scenes released|quillox: context released|" ] ||
    fail "shutdown order: $(cat "$WORK/order")"
}

# The window's one line about its swaps (QUILLOX_TRACE), exactly.
expect_swaps() {
  [ "$(grep -c "^quillox: swaps: " "$WORK/out")" -eq 1 ] || fail "not one line about the swaps"
  grep -qx "quillox: $1" "$WORK/out" || fail "swaps: expected \"$1\", got \"$(grep "^quillox: swaps: " "$WORK/out")\""
}
# What a window on screen gets on Xvfb when it asks to wait for the display: Mesa's GLX there has
# no swap control at all; through EGL it has plain sync but not the adaptive kind, so the window
# falls back to plain sync.
SYNCED_SWAPS="swaps: unpaced (the driver offers no sync with the display)"

cd "$(dirname "$QUILLOX")"
case "$CASE" in
escape | close)
  QUILLOX_TRACE=1 "$QUILLOX" --windowed --size 800x600 >"$WORK/out" 2>&1 &
  PID=$!
  id=$(wait_window TNL) || fail "no window titled TNL"
  geometry=$(xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  [ "$geometry" = "800x600" ] || fail "client area $geometry, expected 800x600"
  wait_frames
  if [ "$CASE" = escape ]; then press_until_exit "$id" Escape; else "$SEND_CLOSE" "$id"; fi
  wait_exit; rc=$?
  [ $rc -eq 0 ] || fail "exit code $rc"
  expect_order
  expect_swaps "$SYNCED_SWAPS"
  ;;
vsync-egl | no-vsync)
  if [ "$CASE" = vsync-egl ]; then
    export SDL_VIDEO_X11_FORCE_EGL=1
    QUILLOX_TRACE=1 "$QUILLOX" --windowed --size 320x240 >"$WORK/out" 2>&1 &
  else
    QUILLOX_TRACE=1 "$QUILLOX" --windowed --size 320x240 --no-vsync >"$WORK/out" 2>&1 &
  fi
  PID=$!
  id=$(wait_window TNL) || fail "no window titled TNL"
  wait_frames
  press_until_exit "$id" Escape
  wait_exit; rc=$?
  [ $rc -eq 0 ] || fail "exit code $rc"
  if [ "$CASE" = vsync-egl ]; then expect_swaps "swaps: in sync with the display (no adaptive sync)"
  else expect_swaps "swaps: unpaced"; fi
  ;;
benchmark)
  QUILLOX_TRACE=1 "$QUILLOX" --benchmark --size 64x48 >"$WORK/figures" 2>"$WORK/out" || fail "exit code $?"
  expect_swaps "swaps: unpaced"
  grep -q '"scene": "cube lattice and box arc overlap", "from": 41.16, "fps": [0-9]' "$WORK/figures" ||
    fail "no figure for the overlap: $(cat "$WORK/figures")"
  ;;
fullscreen-yes | fullscreen-no)
  QUILLOX_TRACE=1 "$QUILLOX" --fullscreen --size 800x600 >"$WORK/out" 2>&1 &
  PID=$!
  box=$(wait_window "Vexo GL") || fail "no Vexo GL question"
  if [ "$CASE" = fullscreen-yes ]; then
    press "$box" Return
    id=$(wait_window TNL) || fail "no window after choosing Yes"
    geometry=$(xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
    [ "$geometry" = "800x600" ] || fail "window $geometry, expected 800x600"
    wait_frames
    press_until_exit "$id" Escape
    wait_exit; rc=$?
    [ $rc -eq 0 ] || fail "exit code $rc"
    expect_order
  else
    press "$box" Escape
    closing=$(wait_window ERROR) || fail "no 'Program Will Now Close.' box"
    press "$closing" Return
    wait_exit; rc=$?
    [ $rc -eq 0 ] || fail "exit code $rc"
    grep -q "window open" "$WORK/out" && fail "a show window was opened after No"
  fi
  ;;
fullscreen-signal | fullscreen-interrupt)
  # SIGTERM or Ctrl-C while the full-screen question waits for an answer: the box closes and the
  # program ends as an interrupted run does, with status 130.
  signal=TERM
  [ "$CASE" = fullscreen-interrupt ] && signal=INT
  # A shell starts its background jobs with SIGINT ignored; a terminal's Ctrl-C reaches a program
  # that has it.
  env --default-signal=INT "$QUILLOX" --fullscreen --size 800x600 >"$WORK/out" 2>&1 &
  PID=$!
  wait_window "Vexo GL" >/dev/null || fail "no Vexo GL question"
  kill -$signal "$PID"
  # NOTE: it ends at once (well under a second); the ceiling is generous because a program that
  # waited for the answer would never end, however long the test waited.
  for _ in $(seq 300); do running "$PID" || break; sleep 0.1; done
  running "$PID" && fail "still running 30 s after SIG$signal, the question on screen"
  wait "$PID"; rc=$?; PID=""
  [ $rc -eq 130 ] || fail "exit status $rc after SIG$signal, expected 130 (interrupted)"
  grep -q "interrupted while a message box was shown" "$WORK/out" || fail "no word of the interruption"
  # The box closes with its process; the server takes its windows down as it notices.
  for _ in $(seq 300); do [ -z "$(window_named "Vexo GL")" ] && break; sleep 0.1; done
  [ -z "$(window_named "Vexo GL")" ] || fail "the question stayed on screen"
  ;;
fullscreen-desktop)
  # No 800x600 mode and no question: the desktop's own resolution, the cursor hidden, Escape ends.
  QUILLOX_TRACE=1 "$QUILLOX" --fullscreen --size 800x600 >"$WORK/out" 2>&1 &
  PID=$!
  id=$(wait_window TNL) || fail "no full-screen window"
  [ -z "$(window_named "Vexo GL")" ] || fail "asked although the desktop's resolution would do"
  geometry=$(xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  [ "$geometry" = "1024x768" ] || fail "full-screen window $geometry, expected the desktop's 1024x768"
  wait_frames
  press_until_exit "$id" Escape
  wait_exit; rc=$?
  [ $rc -eq 0 ] || fail "exit code $rc"
  expect_order
  ;;
fullscreen-ignored-interrupt)
  # Started with SIGINT ignored, as a shell script starts its background jobs: SIGINT while the
  # full-screen question waits is not meant for the program, and the questions go on as before.
  (trap '' INT; exec "$QUILLOX" --fullscreen --size 800x600) >"$WORK/out" 2>&1 &
  PID=$!
  box=$(wait_window "Vexo GL") || fail "no Vexo GL question"
  kill -INT "$PID"
  press "$box" Escape
  closing=$(wait_window ERROR) || fail "no 'Program Will Now Close.' box after an ignored SIGINT"
  press "$closing" Return
  wait_exit; rc=$?
  [ $rc -eq 0 ] || fail "exit code $rc"
  ;;
fullscreen-ok)
  QUILLOX_TRACE=1 "$QUILLOX" --fullscreen --size 800x600 >"$WORK/out" 2>&1 &
  PID=$!
  id=$(wait_window TNL) || fail "no full-screen window"
  [ -z "$(window_named "Vexo GL")" ] || fail "asked although the mode exists"
  wait_frames
  press_until_exit "$id" Escape
  wait_exit; rc=$?
  [ $rc -eq 0 ] || fail "exit code $rc"
  expect_order
  ;;
*) fail "unknown case $CASE" ;;
esac
echo "ok: $CASE"
