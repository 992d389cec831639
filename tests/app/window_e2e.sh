#!/bin/sh
# The show's window as a viewer meets it, on a private Xvfb server per case:
#   window_e2e.sh QUILLOX SEND_CLOSE CASE
# CASE: escape | close | fullscreen-yes | fullscreen-no | fullscreen-ok
set -u
QUILLOX=$1
SEND_CLOSE=$2
CASE=$3
WORK=$(mktemp -d)
PID=""
# Whatever happens, leave no program and no X server behind.
trap '[ -n "$PID" ] && kill "$PID" 2>/dev/null; kill $XVFB_PID 2>/dev/null; rm -rf "$WORK"' EXIT

fail() { echo "FAIL: $*"; echo "--- program output:"; cat "$WORK/out" 2>/dev/null; exit 1; }

# A screen of 800x600 lists the 800x600 mode; a 1024x768 screen does not.
SCREEN=1024x768x24
[ "$CASE" = fullscreen-ok ] && SCREEN=800x600x24
# The server picks a free display number itself and tells it once it is ready to accept clients.
Xvfb -displayfd 3 -screen 0 "$SCREEN" -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 300); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || fail "the private X server did not start"
export DISPLAY=":$(head -n1 "$WORK/display")"

# Window id of a top-level window with this exact title, or nothing.
window_named() { xwininfo -root -tree 2>/dev/null | grep -F " \"$1\": " | awk '{ print $1; exit }'; }
# Waits (generously: sanitizer builds on a loaded machine are slow) until the window is mapped.
wait_window() {
  for _ in $(seq 300); do
    id=$(window_named "$1")
    if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q IsViewable; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}
# The show reads keys only once its frame loop runs.
wait_frames() {
  for _ in $(seq 300); do grep -q "first frame drawn" "$WORK/out" && return 0; sleep 0.1; done
  fail "no frame was drawn"
}
press() { xdotool windowfocus --sync "$1" 2>/dev/null; xdotool key "$2"; }
wait_exit() {
  for _ in $(seq 300); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$PID" 2>/dev/null && { kill "$PID"; fail "the program did not end"; }
  wait "$PID"
}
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
