#!/bin/sh
# Captures by the real program, checked with ffprobe and ffmpeg's frame checksums:
#   capture_e2e.sh QUILLOX CASE     (run from the build directory, where datas/ is)
# CASE: short | identical | frames | interrupted | no-show
set -u
QUILLOX=$1
CASE=$2
WORK=$(mktemp -d)
PID=""
trap '[ -n "$PID" ] && kill "$PID" 2>/dev/null; rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
probe() { ffprobe -v error -select_streams "$2" -show_entries "$3" -of default=noprint_wrappers=1:nokey=1 "$1"; }

case "$CASE" in
short)
  "$QUILLOX" --capture "$WORK/a.mp4" --fps 30 --size 320x240 --from 20 --to 22 2>"$WORK/log" || fail "exit $?: $(cat "$WORK/log")"
  [ "$(probe "$WORK/a.mp4" v:0 stream=nb_frames)" = 60 ] || fail "frames: $(probe "$WORK/a.mp4" v:0 stream=nb_frames)"
  [ "$(probe "$WORK/a.mp4" v:0 stream=width,height | tr '\n' x)" = "320x240x" ] || fail "size"
  [ "$(probe "$WORK/a.mp4" v:0 stream=pix_fmt)" = yuv420p ] || fail "pixel format"
  duration=$(probe "$WORK/a.mp4" a:0 stream=duration)
  awk -v d="$duration" 'BEGIN { exit !(d > 2.0 - 1/30 && d < 2.0 + 1/30) }' || fail "audio lasts $duration s"
  # What players and video sites expect: BT.709 at limited range, said in the stream; H.264 High
  # with B-frames; AAC-LC at 48 kHz in stereo; the index (moov) before the pictures (mdat).
  [ "$(probe "$WORK/a.mp4" v:0 stream=color_space,color_primaries,color_transfer,color_range | tr '\n' ' ')" = "tv bt709 bt709 bt709 " ] ||
    fail "colour tags: $(probe "$WORK/a.mp4" v:0 stream=color_space,color_primaries,color_transfer,color_range | tr '\n' ' ')"
  [ "$(probe "$WORK/a.mp4" v:0 stream=profile)" = High ] || fail "profile $(probe "$WORK/a.mp4" v:0 stream=profile)"
  [ "$(probe "$WORK/a.mp4" a:0 stream=codec_name,profile,sample_rate,channels | tr '\n' ' ')" = "aac LC 48000 2 " ] ||
    fail "sound: $(probe "$WORK/a.mp4" a:0 stream=codec_name,profile,sample_rate,channels | tr '\n' ' ')"
  head -c 65536 "$WORK/a.mp4" | grep -q moov || fail "the moov atom is not at the front"
  # A key frame every half second (15 frames at 30 fps), and only there: 0, 15, 30, 45.
  keys=$(ffprobe -v error -select_streams v:0 -show_entries frame=key_frame -of csv=p=0 "$WORK/a.mp4" | grep . | grep -n '^1' | cut -d: -f1 | tr '\n' ' ')
  [ "$keys" = "1 16 31 46 " ] || fail "key frames at (1-based) $keys"
  # Upright and in the right colours: the middle frame decoded against the screenshot of its time.
  "$QUILLOX" --screenshot 21 "$WORK/s.png" --size 320x240 --fps 30 2>>"$WORK/log" || fail "screenshot"
  psnr=$(ffmpeg -i "$WORK/a.mp4" -i "$WORK/s.png" -filter_complex "[0:v]select=eq(n\,30),format=rgb24[a];[a][1:v]psnr" \
    -f null - 2>&1 | sed -n 's/.*average:\([0-9.]*\).*/\1/p')
  awk -v p="$psnr" 'BEGIN { exit !(p > 35) }' || fail "frame 30 against the screenshot: PSNR $psnr dB"
  # The sound track is the music, not silence.
  ffmpeg -v error -i "$WORK/a.mp4" -vn -f wav "$WORK/a.wav" && sox "$WORK/a.wav" -n stat 2>&1 |
    awk '/RMS +amplitude/ { exit !($3 > 0.01) }' || fail "the sound track is silent"
  ;;
identical)
  for name in one two; do
    "$QUILLOX" --capture "$WORK/$name.mkv" --fps 30 --size 160x120 --from 40 --to 41 2>"$WORK/log" || fail "exit $?: $(cat "$WORK/log")"
    ffmpeg -v error -i "$WORK/$name.mkv" -map 0:v -f framemd5 "$WORK/$name.md5" || fail "framemd5"
  done
  cmp -s "$WORK/one.md5" "$WORK/two.md5" || fail "two captures of the same range differ"
  [ "$(grep -vc '^#' "$WORK/one.md5")" = 30 ] || fail "expected 30 frames"
  ;;
frames)
  mkdir "$WORK/f"
  "$QUILLOX" --capture "$WORK/f/%04d.png" --fps 10 --size 64x48 --from 1 --to 1.5 2>"$WORK/log" || fail "exit $?: $(cat "$WORK/log")"
  [ "$(ls "$WORK/f" | grep -c '\.png$')" = 5 ] || fail "expected 5 PNG frames: $(ls "$WORK/f")"
  [ -f "$WORK/f/0000.png" ] && [ -f "$WORK/f/0004.png" ] || fail "frame names"
  samples=$(soxi -s "$WORK/f/audio.wav") || fail "no audio.wav beside the frames"
  [ "$samples" = 22050 ] || fail "audio.wav has $samples samples, expected 22050"
  ;;
interrupted)
  # A background job of a script ignores SIGINT unless told otherwise; a terminal's Ctrl-C does not.
  QUILLOX_TRACE=1 env --default-signal=INT "$QUILLOX" --capture "$WORK/long.mp4" --fps 30 --size 160x120 \
    --from 0 --to 900 2>"$WORK/log" &
  PID=$!
  # Interrupt once frames have gone to the encoder (the program traces its first frame after
  # handing it over), well before the end (27000 frames). A condition, not a sleep: a busy
  # machine may take many seconds to get there.
  for _ in $(seq 1200); do grep -q "first frame drawn" "$WORK/log" && break; sleep 0.1; done
  grep -q "first frame drawn" "$WORK/log" || fail "no frame drawn: $(cat "$WORK/log")"
  kill -INT "$PID"
  wait "$PID"; rc=$?; PID=""
  [ $rc -ne 0 ] || fail "an interrupted capture must not report success"
  grep -q "interrupted" "$WORK/log" || fail "no word of the interruption: $(cat "$WORK/log")"
  frames=$(probe "$WORK/long.mp4" v:0 stream=nb_frames) || fail "the file is not playable"
  [ "$frames" -gt 0 ] && [ "$frames" -lt 27000 ] || fail "frames: $frames"
  ffmpeg -v error -i "$WORK/long.mp4" -f null - || fail "the file does not decode"
  ;;
no-show)
  # Started where there is no music: loading asks to quit, so neither run may report figures or a file.
  mkdir "$WORK/empty"
  cd "$WORK/empty" || fail "cd"
  "$QUILLOX" --capture "$WORK/none.mp4" --to 1 2>"$WORK/log" && fail "a capture with no music reported success"
  grep -q "capture failed: the show could not start" "$WORK/log" || fail "capture said: $(cat "$WORK/log")"
  [ ! -e "$WORK/none.mp4" ] || fail "a capture with no show left a file"
  "$QUILLOX" --benchmark >"$WORK/out" 2>"$WORK/log" && fail "a benchmark with no music reported success"
  grep -q "benchmark: the show could not start" "$WORK/log" || fail "benchmark said: $(cat "$WORK/log")"
  [ ! -s "$WORK/out" ] || fail "a benchmark with no show printed figures: $(cat "$WORK/out")"
  ;;
*) fail "unknown case $CASE" ;;
esac
echo "ok: $CASE"
