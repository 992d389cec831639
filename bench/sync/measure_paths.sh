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
#
# The Windows program under Wine, when QUILLOX_WINDOWS_DIR names the folder of a quillox.exe (with
# its datas/): its WASAPI output (the default) and its waveOut one (QUILLOX_AUDIO=waveout), both to
# Wine's PulseAudio driver on the same private server. It runs full screen in a Wine virtual
# desktop the size of the recorded screen, in a prefix of its own (OUTDIR/wine-prefix, made by
# tests/windows/prefix.sh). QUILLOX_PATHS, a list of the row names below, measures only those.
set -eu
quillox=$(realpath "$1"); flip=$(realpath "$2"); out=$3; before=${4:-}
[ -z "$before" ] || before=$(realpath "$before")
windows=${QUILLOX_WINDOWS_DIR:-}
[ -z "$windows" ] || windows=$(realpath "$windows")
wanted=${QUILLOX_PATHS:-}
tests=$(cd "$(dirname "$0")/../../tests/sync" && pwd)
python=/usr/bin/python3
mkdir -p "$out/ref"
out=$(cd "$out" && pwd)
"$quillox" --capture "$out/ref/%05d.png" --size 16x16 --fps 1 --from 0 --to 155 >/dev/null 2>&1
sh "$tests/record_live.sh" "$out/chain" 64 "$flip" 62
"$python" "$tests/analyse_sync.py" --calibrate "$out/chain/rec.mkv" --json "$out/chain.json"
chain=$("$python" -c "import json,sys; print(json.load(open(sys.argv[1]))['chain_median_ms'])" "$out/chain.json")

show_args="--windowed --size 320x240"
run() {
  name=$1; shift
  case " ${wanted:-$name} " in *" $name "*) ;; *) return 0 ;; esac
  # shellcheck disable=SC2086
  sh "$tests/record_live.sh" "$out/$name" 150 env QUILLOX_TRACE=1 "$@" $show_args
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
if [ -n "$windows" ]; then
  prefix="$out/wine-prefix"
  if [ ! -f "$prefix/system.reg" ]; then
    sh "$tests/../windows/prefix.sh" "$prefix"
    WINEPREFIX="$prefix" WINEDEBUG=-all wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default \
      /d 320x240 /f >/dev/null 2>&1
    WINEPREFIX="$prefix" wineserver -w
  fi
  # The prefix's server belongs to one X display at a time: a fresh one for each run.
  wine_show() { WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true; }
  show_args="--fullscreen --size 320x240"
  wine_show
  run wine-wasapi env WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    sh -c 'cd "$0" && exec wine ./quillox.exe "$@"' "$windows"
  wine_show
  run wine-waveout env WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" QUILLOX_AUDIO=waveout \
    sh -c 'cd "$0" && exec wine ./quillox.exe "$@"' "$windows"
  wine_show
fi
echo "chain: $chain ms (subtracted)"
