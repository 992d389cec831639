#!/bin/sh
# Picture against sound through each Linux sound output, over the whole show, measured as
# tests/sync/sync_e2e.sh measures the first 46 s (record_live.sh, analyse_sync.py): one
# calibration of the chain, then one full run a path, each printed as a row of bench/README.md's
# table and kept as JSON.
#
#   measure_paths.sh QUILLOX FLIP_CLICK OUTDIR [BEFORE_QUILLOX]
#
# Paths: pulse and alsa (our outputs, QUILLOX_AUDIO), and SDL's pulseaudio and alsa drivers
# (QUILLOX_AUDIO=sdl, SDL_AUDIODRIVER). BEFORE_QUILLOX, a build from before the outputs of our own
# (where SDL was the only output and SDL_AUDIODRIVER chose its driver), adds its two SDL rows.
set -eu
quillox=$(realpath "$1"); flip=$(realpath "$2"); out=$3; before=${4:-}
[ -z "$before" ] || before=$(realpath "$before")
tests=$(cd "$(dirname "$0")/../../tests/sync" && pwd)
python=/usr/bin/python3
mkdir -p "$out/ref"
out=$(cd "$out" && pwd)
"$quillox" --capture "$out/ref/%05d.png" --size 16x16 --fps 1 --from 0 --to 155 >/dev/null 2>&1
sh "$tests/record_live.sh" "$out/chain" 64 "$flip" 62
"$python" "$tests/analyse_sync.py" --calibrate "$out/chain/rec.mkv" --json "$out/chain.json"
chain=$("$python" -c "import json,sys; print(json.load(open(sys.argv[1]))['chain_median_ms'])" "$out/chain.json")

run() {
  name=$1; shift
  sh "$tests/record_live.sh" "$out/$name" 150 env QUILLOX_TRACE=1 "$@" --windowed --size 320x240
  "$python" "$tests/analyse_sync.py" "$out/$name/rec.mkv" "$out/ref/audio.wav" --chain "$chain" \
    --json "$out/$name.json" > "$out/$name.txt"
  echo "$name: $(cat "$out/$name.txt")"
  grep -E "audio output|cut at" "$out/$name/command.log" | sed 's/^/  /'
}
if [ -n "$before" ]; then
  run before-sdl-pulseaudio env SDL_AUDIODRIVER=pulseaudio "$before"
  run before-sdl-alsa env SDL_AUDIODRIVER=alsa "$before"
fi
run pulse env QUILLOX_AUDIO=pulse "$quillox"
run alsa env QUILLOX_AUDIO=alsa "$quillox"
run sdl-pulseaudio env QUILLOX_AUDIO=sdl SDL_AUDIODRIVER=pulseaudio "$quillox"
run sdl-alsa env QUILLOX_AUDIO=sdl SDL_AUDIODRIVER=alsa "$quillox"
echo "chain: $chain ms (subtracted)"
