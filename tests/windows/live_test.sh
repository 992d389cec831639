#!/bin/sh
# The live show from the setup dialog, driven as a person would: live_test.sh CASE WINDOWS_DIR
# PREFIX WORK, where CASE is
#   windowed    Tab to "Fullscreen", Space unticks it, Enter starts an 800x600 window; 3 s of show,
#               Escape, exit 0, the display's mode never changed;
#   fullscreen  Enter (NINJA! is the default button) starts the show full screen: the display
#               changes to 800x600; 3 s of show, Escape, exit 0, and the display is 1024x768 again;
#   zonk        Escape in the dialog (ZONK!) ends the program at once with exit 0, no window opened;
#   sound-lost, sound-lost-waveout
#               no dialog (--windowed): the show plays through WASAPI (or waveOut,
#               QUILLOX_AUDIO=waveout) to a private PulseAudio server (Wine's PulseAudio driver),
#               whose end 3 s in takes the device away (WASAPI: AUDCLNT_E_DEVICE_INVALIDATED;
#               waveOut says nothing and keeps its buffers). The program says so, and the show goes
#               on silently on a clock that neither stops nor leaps: the cut at 27.45 s of music
#               comes 26.5 to 30.5 s after the first frame (waveOut's clock stands while the
#               program waits two seconds for a buffer back). Then Escape ends it with exit 0.
# The display is Wine's virtual desktop, whose size is the display mode the program set.
set -eu
case_name="$1"
windows="$2"
WORK="$4"
PID=""
. "$(dirname "$0")/wine_session.sh"
begin_wine_test "$3"

cd "$windows"
# Seconds since the epoch, to the millisecond.
now() { date +%s.%N | cut -c1-14; }
case "$case_name" in
  sound-lost) lost_output=wasapi ;;
  sound-lost-waveout) lost_output=waveout ;;
  *) lost_output="" ;;
esac
if [ -n "$lost_output" ]; then
  # The server: no configuration of the machine's, one null sink, one socket, all in WORK.
  export PULSE_RUNTIME_PATH="$WORK/pulse" PULSE_SERVER="unix:$WORK/pulse/native"
  mkdir -p "$PULSE_RUNTIME_PATH"
  HOME="$WORK" XDG_CONFIG_HOME="$WORK" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --log-target=file:"$WORK/pulse.log" -L "module-null-sink sink_name=show rate=44100" \
    -L "module-native-protocol-unix socket=$WORK/pulse/native auth-anonymous=1" &
  server=$!
  trap 'kill -9 "$server" 2>/dev/null || true; stop_wine; [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null' EXIT
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl info >/dev/null 2>&1 || fail "the sound server did not start: $(tail -n 3 "$WORK/pulse.log")"
  asked=""
  [ "$lost_output" = wasapi ] || asked="$lost_output"
  QUILLOX_TRACE=1 QUILLOX_AUDIO="$asked" wine ./quillox.exe --windowed --size 320x240 >"$WORK/out" 2>&1 &
  PID=$!
  wait_frames
  first=$(now)
  show=$(wait_window TNL) || fail "the show's window never appeared"
  output=$(sed -n 's/^quillox: audio output: //p' "$WORK/out")
  case "$output" in
    "$lost_output",*) ;;
    *) fail "the sound went through \"$output\", not $lost_output" ;;
  esac
  # The server's own word that a stream of ours plays into the sink.
  pactl list short sink-inputs | grep -q . || fail "no stream plays into the sound server"
  sleep 3
  kill -9 "$server"
  for _ in $(seq 100); do grep -q "sound device stopped" "$WORK/out" && break; sleep 0.1; done
  lost=$(grep "sound device stopped" "$WORK/out") || fail "the program did not notice its device go: $(tail -n 3 "$WORK/out")"
  for _ in $(seq 450); do grep -q "cut at music" "$WORK/out" && break; running "$PID" || break; sleep 0.1; done
  cut=$(now)
  grep -q "cut at music" "$WORK/out" || fail "the show never reached its first cut after its device went: its clock stopped"
  after=$(awk -v a="$cut" -v b="$first" 'BEGIN { printf "%.2f", a - b }')
  echo "$after" | awk '{ exit !($1 >= 26.5 && $1 <= 30.5) }' ||
    fail "the cut at 27.45 s of music came $after s after the first frame: the clock leapt or stood"
  running "$PID" || fail "the show ended when its device went: $(tail -n 3 "$WORK/out")"
  press_until_exit "$show" Escape
  wait_exit || fail "Escape ended the show with exit status $? after its device went"
  echo "PASS ($case_name: $output; then $lost; the first cut $after s after the first frame)"
  exit 0
fi
QUILLOX_TRACE=1 wine ./quillox.exe >"$WORK/out" 2>&1 &
PID=$!
dialog=$(wait_window "Velmora 2005 Quillox by Tarnel") || fail "no setup dialog: $(tail -n 3 "$WORK/out")"
desktop_before=$(wine_desktop_size)
[ "$desktop_before" = 1024x768 ] || fail "Wine's desktop is $desktop_before, not 1024x768"

case "$case_name" in
  zonk)
    press_until_exit "$dialog" Escape
    wait_exit || fail "ZONK! ended the program with exit status $?"
    grep -q "window open" "$WORK/out" && fail "ZONK! opened the show's window"
    echo "PASS"
    exit 0 ;;
  windowed)
    # Wine's dialog manager tabs through NINJA!, the checked radio button of each group, the
    # "Fullscreen" check box and ZONK!: three Tabs from NINJA! reach the check box.
    focus "$dialog"
    press_focused Tab
    press_focused Tab
    press_focused Tab
    press_focused space
    press_focused Return ;;
  fullscreen)
    focus "$dialog"
    press_focused Return ;;
  *) fail "unknown case $case_name" ;;
esac

wait_frames
show=$(wait_window TNL) || fail "the show's window never appeared"
desktop_during=$(wine_desktop_size)
if [ "$case_name" = fullscreen ]; then
  [ "$desktop_during" = 800x600 ] || fail "full screen left the display at $desktop_during, not 800x600"
else
  [ "$desktop_during" = 1024x768 ] || fail "a windowed show changed the display to $desktop_during"
  # The X window holds Wine's frame too: the client area of 800x600 plus borders and a caption.
  outer=$(xwininfo -id "$show" | sed -n 's/.*-geometry \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
  set -- $outer
  [ "$1" -gt 800 ] && [ "$1" -le 820 ] && [ "$2" -gt 610 ] && [ "$2" -le 660 ] ||
    fail "the window is ${1}x${2}: not an 800x600 client area in a framed window"
fi
# Three seconds of show, still running at the end of them.
sleep 3
running "$PID" || fail "the show ended on its own: $(tail -n 3 "$WORK/out")"
grep -q "first frame drawn" "$WORK/out" || fail "no frame was drawn"
press_until_exit "$show" Escape
wait_exit || fail "Escape ended the show with exit status $?"
desktop_after=$(wine_desktop_size)
[ "$desktop_after" = "$desktop_before" ] || fail "the display was left at $desktop_after, not $desktop_before"
echo "PASS ($case_name: display $desktop_before, $desktop_during during the show, $desktop_after after)"
