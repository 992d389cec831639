# x_session.sh - sourced by the end-to-end scripts that drive the real program on a private X
# server. The script sets WORK (its scratch directory, where the program's output goes to
# $WORK/out) and fail(); PID is the program's process once started.

# Starts Xvfb with screen $1 (e.g. 1024x768x24) and points DISPLAY at it. The server picks a free
# display number itself and tells it once it is ready to accept clients; a server that does not
# answer then is stopped and another is started, three times at most. Sets XVFB_PID.
# NOTE: -noreset matters: without it the server resets whenever its last client leaves (every
# xwininfo of the waits below) and refuses connections meanwhile, so a program starting at that
# moment found "no display"; the busier the machine, the longer the reset.
start_private_x() {
  for attempt in 1 2 3; do
    : >"$WORK/display"
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    # Generous: two minutes at least, longer on a loaded machine where each round is slower.
    for _ in $(seq 1200); do
      [ -s "$WORK/display" ] && break
      running "$XVFB_PID" || break
      sleep 0.1
    done
    if [ -s "$WORK/display" ]; then
      DISPLAY=":$(head -n1 "$WORK/display")"
      export DISPLAY
      xdpyinfo >/dev/null 2>&1 && return 0
    fi
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    echo "note: the private X server did not answer (attempt $attempt): $(tail -n 2 "$WORK/xvfb.log" | tr '\n' ' ')"
  done
  XVFB_PID=""
  fail "the private X server did not start (three attempts): $(tail -n 5 "$WORK/xvfb.log" | tr '\n' ' ')"
}

# True while process $1 runs: neither gone nor a zombie waiting to be collected.
running() {
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
  [ -n "$state" ] && [ "$state" != Z ]
}

# Window id of a top-level window with this exact title, or nothing.
window_named() { xwininfo -root -tree 2>/dev/null | grep -F " \"$1\": " | awk '{ print $1; exit }'; }

# Waits (generously: sanitizer builds on a loaded machine are slow) until the window is mapped.
# A program that has ended will open no window: say so at once rather than wait out the ceiling.
wait_window() {
  for _ in $(seq 600); do
    if [ -n "${PID:-}" ] && ! running "$PID"; then
      echo "the program ended before a window \"$1\" appeared" >&2
      return 1
    fi
    id=$(window_named "$1")
    if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q IsViewable; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}

# The show reads keys only once its frame loop runs.
wait_frames() {
  for _ in $(seq 600); do
    grep -q "first frame drawn" "$WORK/out" && return 0
    running "$PID" || fail "the program ended before drawing a frame"
    sleep 0.1
  done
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
    for _ in $(seq 50); do running "$PID" || return 0; sleep 0.1; done
  done
}

# Waits for the program to end (killing it after 60 s) and returns its exit status. PID is
# cleared once collected: process numbers are soon reused on a busy machine, and a later kill of
# a stale one would hit some other program (another test's X server, say).
wait_exit() {
  for _ in $(seq 600); do running "$PID" || break; sleep 0.1; done
  running "$PID" && { kill "$PID"; fail "the program did not end"; }
  wait "$PID"
  set -- $?
  PID=""
  return "$1"
}
