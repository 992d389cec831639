#!/bin/sh
# Fuzzes the 3DS reader for SECONDS seconds on one core, at low priority: builds the libFuzzer
# target with clang in build-fuzz/, writes the seed corpus, and keeps the growing corpus in
# build-fuzz/corpus between runs. A finding is saved in build-fuzz/findings/ and fails the script.
set -eu
if [ $# -ne 1 ]; then
  echo "usage: $0 SECONDS" >&2
  exit 2
fi
seconds=$1
cd "$(dirname "$0")/.."
dir=build-fuzz
cmake -S . -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLOX_FUZZ=ON >/dev/null
cmake --build "$dir" -j2 --target quillox-fuzz-3ds quillox-fuzz-seeds
mkdir -p "$dir/seeds" "$dir/corpus" "$dir/findings"
"$dir/quillox-fuzz-seeds" "$dir/seeds"
nice -n 19 "$dir/quillox-fuzz-3ds" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
  -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/findings/" "$dir/corpus" "$dir/seeds"
