# x_session.sh - sourced by the end-to-end scripts that drive the real program on a private X
# server. The script sets WORK (its scratch directory, where the program's output goes to
# $WORK/out) and fail(); PID is the program's process once started.

# Starts Xvfb with screen $1 (e.g. 1024x768x24) and points DISPLAY at it. The server picks a free
# display number itself and tells it once it is ready to accept clients. Sets XVFB_PID.
start_private_x() {
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 600); do [ -s "$WORK/display" ] && break; sleep 0.1; done
  [ -s "$WORK/display" ] || fail "the private X server did not start"
  DISPLAY=":$(head -n1 "$WORK/display")"
  export DISPLAY
}

# Window id of a top-level window with this exact title, or nothing.
window_named() { xwininfo -root -tree 2>/dev/null | grep -F " \"$1\": " | awk '{ print $1; exit }'; }

# Waits (generously: sanitizer builds on a loaded machine are slow) until the window is mapped.
wait_window() {
  for _ in $(seq 600); do
    id=$(window_named "$1")
    if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q IsViewable; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}

# The show reads keys only once its frame loop runs.
wait_frames() {
  for _ in $(seq 600); do grep -q "first frame drawn" "$WORK/out" && return 0; sleep 0.1; done
  fail "no frame was drawn"
}

# windowfocus --sync waits for the focus without end if it never comes: bound it.
focus() { timeout 10 xdotool windowfocus --sync "$1" 2>/dev/null || echo "note: no focus confirmed for $1"; }

# Presses a key in the window with the focus: quick, for presses whose timing a test measures.
press_focused() { timeout 10 xdotool key "$1" || fail "xdotool could not press $1"; }

press() {
  focus "$1"
  press_focused "$2"
}

# Presses a key that ends the show in window $1 until the program has ended: on a busy machine a
# key sent before the window had the focus is lost, and a show that missed it would play on.
press_until_exit() {
  for _ in $(seq 12); do
    press "$1" "$2"
    for _ in $(seq 50); do kill -0 "$PID" 2>/dev/null || return 0; sleep 0.1; done
  done
}

# Waits for the program to end (killing it after 60 s) and returns its exit status.
wait_exit() {
  for _ in $(seq 600); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$PID" 2>/dev/null && { kill "$PID"; fail "the program did not end"; }
  wait "$PID"
}
