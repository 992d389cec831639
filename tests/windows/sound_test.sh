#!/bin/sh
# The Windows program's sound: sound_test.sh LINUX_QUILLOX WINDOWS_DIR PREFIX WORK. The live show
# plays into an ALSA file sink (Wine's sound goes to ALSA's default device, which a private
# .asoundrc makes a WAV file), and the first 3 s of music it played must be the music as the Linux
# program decodes it (its capture's sound track), frame for frame within 1 LSB. No sound card is
# needed. The sink is not paced in real time, so nothing here follows the music clock.
#
# Then the sample, decoded by the one WAV reader both programs share: with the music digital
# silence, Space plays datas/s.pak, a sound made by sox as mono 16-bit at 44100 Hz and written
# again by sox as a stereo file (both channels that sound) and as a 24-bit one. What the device
# played must be that sound's very frames, each time.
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

command -v sox >/dev/null 2>&1 || fail "no sox to make the sample files"
sox -q -D -n -r 44100 -c 1 -b 16 "$WORK/sound.wav" synth 0.4 sine 523 vol 0.5 fade t 0 0.4 0.1
# sample_case NAME SOX_FORMAT [SOX_EFFECTS]
sample_case() {
  run="$WORK/sample-$1"
  mkdir -p "$run/datas"
  cp "$windows/quillox.exe" "$run/"
  cp "$windows/datas/duck.3ds" "$run/datas/"
  sox -q -D -n -r 44100 -c 1 "$run/datas/vm2005-4.ogg" synth 30 sine 220 vol 0
  # shellcheck disable=SC2086
  sox -q -D "$WORK/sound.wav" $2 -t wav "$run/datas/s.pak" ${3:-}
  sed "s|$WORK/played.wav|$run/played.wav|" "$WORK/home/.asoundrc.music" >"$WORK/home/.asoundrc"
  (cd "$run" && HOME="$WORK/home" QUILLOX_TRACE=1 exec wine ./quillox.exe --windowed --size 320x240) >"$WORK/out" 2>&1 &
  PID=$!
  wait_frames
  show=$(wait_window TNL) || fail "$1: the show's window is gone"
  for _ in $(seq 10); do
    press "$show" space
    for _ in $(seq 30); do grep -q "space: sample restarted" "$WORK/out" && break 2; sleep 0.1; done
  done
  grep -q "space: sample restarted" "$WORK/out" || fail "$1: Space did not restart the sample"
  # The sink takes sound faster than real time: a few seconds more are soon written.
  pressed=$(stat -c %s "$run/played.wav")
  for _ in $(seq 300); do
    [ "$(stat -c %s "$run/played.wav")" -gt $((pressed + 400000)) ] && break
    sleep 0.1
  done
  press_until_exit "$show" Escape
  wait_exit || fail "$1: Escape ended the show with exit status $?"
  node "$here/compare_sample.mjs" "$run/played.wav" "$WORK/sound.wav" || fail "$1: the sample played is not its sound"
}
cp "$WORK/home/.asoundrc" "$WORK/home/.asoundrc.music"
sample_case stereo "-c 2" "remix 1 1"
sample_case 24-bit "-b 24"
echo "PASS"
