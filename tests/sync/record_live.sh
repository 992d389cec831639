#!/bin/sh
# Records a live run as a viewer would take it in: the screen (x11grab, 240 frames a second: four
# samples a show frame, so where a frame falls between two samples moves a figure by 4 ms, not 17) and
# what the sound server plays (the monitor of a null sink), by one ffmpeg, each stream stamped by
# ffmpeg on arrival, on one clock. Everything is private to this run: its own PulseAudio server
# and its own X server (xvfb-run -a), so nothing on the machine is heard or disturbed.
#
#   record_live.sh OUTDIR SECONDS COMMAND...
#
# COMMAND runs on that X server with PULSE_SERVER set, and is stopped with SIGTERM after SECONDS.
# Writes OUTDIR/rec.mkv (64x48 grey picture, mono 44100 Hz sound), OUTDIR/sink_latency.txt (the
# null sink's latency in microseconds, ten times a second) and OUTDIR/command.log.
# Exit 77 when a tool is missing (the caller reports it skipped).
set -eu
out=$1; seconds=$2; shift 2
for tool in pulseaudio pactl ffmpeg xvfb-run Xvfb; do
  command -v "$tool" >/dev/null 2>&1 || { echo "record_live: $tool not found" >&2; exit 77; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
run=$(mktemp -d "${TMPDIR:-/tmp}/quillox-sync.XXXXXX")
cleanup() {
  # Never stopped by a failing kill (set -e): the server must go, or it holds our output open.
  if [ -n "${sampler:-}" ]; then kill "$sampler" 2>/dev/null || true; fi
  if [ -n "${server:-}" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$run"
}
trap cleanup EXIT INT TERM

# The server: no configuration of the machine's, one null sink, one socket.
export PULSE_RUNTIME_PATH="$run/pulse" HOME="$run" XDG_CONFIG_HOME="$run/config" XDG_RUNTIME_DIR="$run"
mkdir -p "$PULSE_RUNTIME_PATH" "$XDG_CONFIG_HOME"
export PULSE_SERVER="unix:$run/pulse/native"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=no --log-target=file:"$run/pulse.log" \
  -L "module-null-sink sink_name=show rate=44100" \
  -L "module-native-protocol-unix socket=$run/pulse/native auth-anonymous=1" &
server=$!
i=0
until [ -S "$run/pulse/native" ] && pactl info >/dev/null 2>&1; do
  i=$((i + 1))
  [ $i -lt 100 ] || { echo "record_live: the sound server did not start" >&2; cat "$run/pulse.log" >&2; exit 1; }
  sleep 0.1
done
pactl set-default-sink show

# NOTE: a null sink plays nothing; it hands each piece of sound to its monitor when it renders it,
# up to its latency before the moment it says that piece is played. What it says is what a card
# would do, and what the program is told, so the recording's sound is moved by the sink's own
# latency, sampled here ten times a second ("Latency: N usec").
(while :; do pactl list sinks 2>/dev/null | sed -n 's/^[[:space:]]*Latency: \([0-9]*\) usec.*/\1/p'; sleep 0.1; done) \
  >"$out/sink_latency.txt" &
sampler=$!

cat > "$run/inside.sh" <<'INNER'
#!/bin/sh
set -eu
out=$1; seconds=$2; shift 2
ffmpeg -nostdin -hide_banner -loglevel error -y \
  -thread_queue_size 1024 -f x11grab -framerate 240 -draw_mouse 0 -i "$DISPLAY" \
  -thread_queue_size 1024 -f pulse -sample_rate 44100 -channels 1 -fragment_size 1024 -i show.monitor \
  -copyts -fps_mode passthrough -vf "scale=64:48:flags=area,format=gray" -c:v ffv1 -c:a pcm_s16le \
  "$out/rec.mkv" &
recorder=$!
sleep 3   # both inputs running before the program starts (the sound input starts late)
"$@" >"$out/command.log" 2>&1 &
program=$!
sleep "$seconds"
kill -TERM "$program" 2>/dev/null || true
wait "$program" || true
sleep 0.5
kill -INT "$recorder"
wait "$recorder" || true
INNER
xvfb-run -a -s "-screen 0 320x240x24 -nolisten tcp" sh "$run/inside.sh" "$out" "$seconds" "$@"
kill "$sampler" 2>/dev/null || true
wait "$sampler" 2>/dev/null || true
sampler=""
