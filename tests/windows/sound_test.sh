#!/bin/sh
# The Windows program's sound: sound_test.sh LINUX_QUILLOX WINDOWS_DIR PREFIX WORK. The live show
# plays into an ALSA file sink (Wine's sound goes to ALSA's default device, which a private
# .asoundrc makes a WAV file), and the first 3 s of music it played must be the music as the Linux
# program decodes it (its capture's sound track), frame for frame within 1 LSB. No sound card is
# needed. The sink is not paced in real time, so nothing here follows the music clock. One case an
# output:
#   default   the program picks WASAPI (Wine's mmdevapi over ALSA) and plays the music through it;
#   mixformat WASAPI in the system mixer's format, as where the mixer's own is refused
#             (QUILLOX_WASAPI_FORMAT=mix; Wine's is float, stereo, 48000 Hz): resampled and converted
#             by the program, then back by sox, the music is found by cross-correlation
#             (find_music.mjs), two pieces 4.5 s apart, each correlating at 0.99 or more;
#   waveout   QUILLOX_AUDIO=waveout, the fallback where WASAPI is missing or refuses, plays it too;
#   silent    QUILLOX_AUDIO=silent shows the show on the silent output: nothing reaches the sink.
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
command -v sox >/dev/null 2>&1 || fail "no sox to make the sample files and read the float recording back"

cd "$windows"
"$linux" --capture "$WORK/reference/%05d.png" --size 16x16 --fps 1 --to 8 >/dev/null 2>&1 ||
  fail "the Linux program could not write the music's reference"
# ALSA's default device, for the programs run with HOME="$WORK/home": the WAV file $1.
sink_to() {
  cat >"$WORK/home/.asoundrc" <<ALSA
pcm.!default {
  type file
  slave.pcm "null"
  file "$1"
  format "wav"
}
ALSA
}
# music_case NAME QUILLOX_AUDIO DRIVER [QUILLOX_WASAPI_FORMAT]: the show through the output
# QUILLOX_AUDIO asks for ("" for the program's own choice), which must trace itself as DRIVER.
music_case() {
  played="$WORK/played-$1.wav"
  wanted=1000000   # bytes: seconds of 16-bit mono
  [ -z "${4:-}" ] || wanted=4000000   # 10 s of float stereo at 48000 Hz
  sink_to "$played"
  HOME="$WORK/home" QUILLOX_TRACE=1 QUILLOX_AUDIO="$2" QUILLOX_WASAPI_FORMAT="${4:-}" \
    wine ./quillox.exe --windowed --size 320x240 >"$WORK/out" 2>&1 &
  PID=$!
  wait_frames
  output=$(sed -n 's/^quillox: audio output: //p' "$WORK/out")
  case "$output" in
    "$3",*) ;;
    *) fail "$1: the sound went through \"$output\", not $3 ($(grep -i 'audio\|sound' "$WORK/out" | head -n 3))" ;;
  esac
  if [ "$3" = dummy ]; then
    # A device would have taken seconds of sound by now: the sink is never opened.
    sleep 2
  else
    grep -q "no audio device" "$WORK/out" && fail "$1: the program found no audio device: $(grep 'no audio' "$WORK/out")"
    # The sink takes sound faster than real time: seconds of show are minutes of sound.
    for _ in $(seq 300); do
      [ "$(stat -c %s "$played" 2>/dev/null || echo 0)" -gt "$wanted" ] && break
      sleep 0.1
    done
  fi
  show=$(wait_window TNL) || fail "$1: the show's window is gone"
  press_until_exit "$show" Escape
  wait_exit || fail "$1: Escape ended the show with exit status $?"
  if [ "$3" = dummy ]; then
    [ ! -s "$played" ] || fail "$1: the silent output played $(stat -c %s "$played") bytes into the sink"
    echo "$1: $output; nothing reached the sink"
  elif [ -n "${4:-}" ]; then
    case "$output" in *"float, 48000 Hz, 2 channels"*) ;; *) fail "$1: not Wine's mixer format: $output" ;; esac
    # ALSA's file sink heads float data as integer PCM: read past its header as what it is.
    tail -c +45 "$played" >"$WORK/played-$1.raw"
    sox -q -t raw -e floating-point -b 32 -c 2 -r 48000 "$WORK/played-$1.raw" -r 44100 -c 1 -b 16 -e signed-integer \
      "$WORK/back-$1.wav" || fail "$1: sox could not read the recording back"
    node "$here/find_music.mjs" "$WORK/back-$1.wav" "$WORK/reference/audio.wav" ||
      fail "$1: the sound played through $3 in the mixer's format is not the music"
    echo "$1: $output"
  else
    node "$here/compare_sound.mjs" "$played" "$WORK/reference/audio.wav" 3 ||
      fail "$1: the sound played through $3 is not the music"
    echo "$1: $output"
  fi
}
music_case default "" wasapi
music_case mixformat wasapi wasapi mix
music_case waveout waveout waveout
music_case silent silent dummy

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
  sink_to "$run/played.wav"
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
sample_case stereo "-c 2" "remix 1 1"
sample_case 24-bit "-b 24"
echo "PASS"
