#!/bin/sh
# The show's window as a viewer meets it, on a private Xvfb server per case:
#   window_e2e.sh QUILLOX SEND_CLOSE CASE
# CASE: escape | close | fullscreen-yes | fullscreen-no | fullscreen-signal | fullscreen-ok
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

# A screen of 800x600 lists the 800x600 mode; a 1024x768 screen does not.
SCREEN=1024x768x24
[ "$CASE" = fullscreen-ok ] && SCREEN=800x600x24
start_private_x "$SCREEN"

expect_order() {
  grep -E "audio stopped|scenes released|context released" "$WORK/out" | tr '\n' '|' > "$WORK/order"
  [ "$(cat "$WORK/order")" = "quillox: audio stopped|quillox: scenes released|quillox: context released|" ] ||
    fail "shutdown order: $(cat "$WORK/order")"
}

cd "$(dirname "$QUILLOX")"
case "$CASE" in
escape | close)
  QUILLOX_TRACE=1 "$QUILLOX" --windowed --size 800x600 >"$WORK/out" 2>&1 &
  PID=$!
  id=$(wait_window TNL) || fail "no window titled TNL"
  geometry=$(xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  [ "$geometry" = "800x600" ] || fail "client area $geometry, expected 800x600"
  wait_frames
  if [ "$CASE" = escape ]; then press "$id" Escape; else "$SEND_CLOSE" "$id"; fi
  wait_exit; rc=$?
  [ $rc -eq 0 ] || fail "exit code $rc"
  expect_order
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
    press "$id" Escape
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
fullscreen-signal)
  # SIGTERM while the full-screen question waits for an answer ends the program at once.
  "$QUILLOX" --fullscreen --size 800x600 >"$WORK/out" 2>&1 &
  PID=$!
  wait_window "Vexo GL" >/dev/null || fail "no Vexo GL question"
  kill -TERM "$PID"
  for _ in $(seq 30); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$PID" 2>/dev/null && fail "still running 3 s after SIGTERM, the question on screen"
  wait "$PID"; rc=$?; PID=""
  [ $rc -eq 143 ] || fail "exit status $rc, expected 143 (SIGTERM)"
  # The server takes the dead client's windows down as it notices the closed connection.
  for _ in $(seq 20); do [ -z "$(window_named "Vexo GL")" ] && break; sleep 0.1; done
  [ -z "$(window_named "Vexo GL")" ] || fail "the question stayed on screen"
  ;;
fullscreen-ok)
  QUILLOX_TRACE=1 "$QUILLOX" --fullscreen --size 800x600 >"$WORK/out" 2>&1 &
  PID=$!
  id=$(wait_window TNL) || fail "no full-screen window"
  [ -z "$(window_named "Vexo GL")" ] || fail "asked although the mode exists"
  wait_frames
  press "$id" Escape
  wait_exit; rc=$?
  [ $rc -eq 0 ] || fail "exit code $rc"
  expect_order
  ;;
*) fail "unknown case $CASE" ;;
esac
echo "ok: $CASE"
