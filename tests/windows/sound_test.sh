#!/bin/sh
# The Windows program's sound: sound_test.sh LINUX_QUILLOX WINDOWS_DIR PREFIX WORK. The live show
# plays into an ALSA file sink (Wine's sound goes to ALSA's default device, which a private
# .asoundrc makes a WAV file), and the first 3 s of music it played must be the music as the Linux
# program decodes it (its capture's sound track), frame for frame within 1 LSB. No sound card is
# needed. The sink is not paced in real time, so nothing here follows the music clock.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
linux="$1"
windows="$2"
WORK="$4"
PID=""
. "$here/wine_session.sh"
begin_wine_test "$3"
mkdir -p "$WORK/home" "$WORK/reference"

cd "$windows"
"$linux" --capture "$WORK/reference/%05d.png" --size 16x16 --fps 1 --to 4 >/dev/null 2>&1 ||
  fail "the Linux program could not write the music's reference"
cat >"$WORK/home/.asoundrc" <<ALSA
pcm.!default {
  type file
  slave.pcm "null"
  file "$WORK/played.wav"
  format "wav"
}
ALSA
HOME="$WORK/home" QUILLOX_TRACE=1 wine ./quillox.exe --windowed --size 320x240 >"$WORK/out" 2>&1 &
PID=$!
wait_frames
grep -q "no audio device" "$WORK/out" && fail "the program found no audio device: $(grep 'no audio' "$WORK/out")"
# The sink takes sound faster than real time: seconds of show are minutes of sound.
for _ in $(seq 300); do
  [ "$(stat -c %s "$WORK/played.wav" 2>/dev/null || echo 0)" -gt 1000000 ] && break
  sleep 0.1
done
show=$(wait_window TNL) || fail "the show's window is gone"
press_until_exit "$show" Escape
wait_exit || fail "Escape ended the show with exit status $?"
node "$here/compare_sound.mjs" "$WORK/played.wav" "$WORK/reference/audio.wav" 3 ||
  fail "the sound played is not the music"
echo "PASS"
