#!/bin/sh
# The real program with SDL's disk audio driver, on a private Xvfb server, driven with xdotool:
#   audio_e2e.sh QUILLOX DISK_AUDIO_CHECK SOX CASE
# CASE: space          the written sound holds the music, and Space twice restarts the sample
#       missing-music | empty-music | garbage-music
#                      the show ends before its first frame, exit 0, one line saying why
set -u
QUILLOX=$1
CHECK=$2
SOX=$3
CASE=$4
WORK=$(mktemp -d)
XVFB_PID=
PID=""
# Whatever happens, leave no program and no X server behind.
trap '[ -n "$PID" ] && kill "$PID" 2>/dev/null; [ -n "$XVFB_PID" ] && kill $XVFB_PID 2>/dev/null; rm -rf "$WORK"' EXIT

fail() { echo "FAIL: $*"; echo "--- program output:"; cat "$WORK/out" 2>/dev/null; exit 1; }
. "$(dirname "$0")/../support/x_session.sh"

# NOTE: the written sound is this script's clock, not sleep: SDL's disk driver writes it at the
# pace of a real device, so its length is how much the program has played however slow the
# machine. Tenths of a second written so far (mono, 16 bits, 44100 Hz: 8820 bytes a tenth).
sound_bytes() { stat -c %s "$WORK/out.raw" 2>/dev/null || echo 0; }
sound_tenths() { echo $(($(sound_bytes) / 8820)); }
wait_sound_until() {
  for _ in $(seq 1200); do [ "$(sound_tenths)" -ge "$1" ] && return 0; sleep 0.05; done
  fail "the sound stopped before $1 tenths of a second"
}
# Waits until the program has traced a step (QUILLOX_TRACE) at least this many times.
wait_trace_count() {
  for _ in $(seq 600); do [ "$(grep -c "$1" "$WORK/out")" -ge "$2" ] && return 0; sleep 0.05; done
  fail "the program did not trace \"$1\" $2 times"
}

start_private_x 1024x768x24

# A copy of the program, so that no data installed or built beside the real one stands in for a
# file that a case leaves out.
mkdir "$WORK/datas" "$WORK/bin"
cp "$QUILLOX" "$WORK/bin/quillox"
QUILLOX="$WORK/bin/quillox"
cd "$WORK"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/out.raw" QUILLOX_TRACE=1
case "$CASE" in
space)
  "$SOX" -q -D -n -r 44100 -c 1 datas/vm2005-4.ogg synth 20 sine 220 vol 0.3
  "$SOX" -q -D -n -r 22050 -c 2 -t wav datas/s.pak synth 3 sine 1760 vol 0.5 fade t 0 3 3
  "$QUILLOX" --windowed --size 320x240 >"$WORK/out" 2>&1 &
  PID=$!
  id=$(wait_window TNL) || fail "no window titled TNL"
  wait_frames
  focus "$id"
  wait_sound_until 5
  # The sound written around each press, for the checker: the start must lie in between.
  press1=$(sound_bytes)
  press_focused space
  wait_trace_count "space: sample restarted" 1
  trace1=$(sound_bytes)
  # NOTE: 0.8 s on, the first start has faded to about 0.37, so the restart's jump back to 0.5
  # stands well clear of the checker's onset threshold whichever 50 ms block it lands in.
  wait_sound_until $(($(sound_tenths) + 8))
  press2=$(sound_bytes)
  press_focused space
  wait_trace_count "space: sample restarted" 2
  trace2=$(sound_bytes)
  # The whole three seconds of the second start, and some, before the show ends.
  wait_sound_until $(($(sound_tenths) + 34))
  press_focused Escape
  wait_exit; rc=$?
  [ $rc -eq 0 ] || fail "exit code $rc"
  "$CHECK" "$WORK/out.raw" "$press1" "$trace1" "$press2" "$trace2" || fail "the written sound is not what the show should play"
  ;;
missing-music | empty-music | garbage-music)
  case "$CASE" in
  empty-music) : >datas/vm2005-4.ogg; reason="the file is empty" ;;
  garbage-music) head -c 3000 "$QUILLOX" >datas/vm2005-4.ogg; reason="it is not an Ogg Vorbis file" ;;
  *) reason="No such file or directory" ;;
  esac
  "$QUILLOX" --windowed --size 320x240 >"$WORK/out" 2>&1 &
  PID=$!
  wait_exit; rc=$?
  [ $rc -eq 0 ] || fail "exit code $rc"
  grep -q "first frame drawn" "$WORK/out" && fail "a frame was drawn"
  grep -q "window open" "$WORK/out" || fail "the window did not open"
  [ "$(grep -c 'cannot play the music' "$WORK/out")" -eq 1 ] || fail "not one line about the music"
  grep -qF "quillox: cannot play the music \"datas/vm2005-4.ogg\": $reason" "$WORK/out" || fail "the line does not say why"
  ;;
*) fail "unknown case $CASE" ;;
esac
echo "ok: $CASE"
