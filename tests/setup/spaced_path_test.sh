#!/bin/sh
# A checkout in a folder whose path has spaces and letters beyond ASCII, as viewers' home folders
# do ("Mein Ordner/Quillox ä"): the native tree builds there and draws the build tree's own
# picture, its unit tests pass there, and the web page builds there with every file its manifest
# names intact.
#   spaced_path_test.sh SOURCE_DIR REFERENCE_PROGRAM WORK_DIR
set -eu
source_dir=$1
reference=$2
work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
tree="$work/Mein Ordner/Quillox ä"
mkdir -p "$tree"
# The files a checkout has, without this build's own trees.
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard 2>/dev/null ||
  find . -path './build*' -prune -o -path ./web/node_modules -prune -o -type f -print0) |
  (cd "$source_dir" && tar --null -T - -cf -) | tar -C "$tree" -xf -
cd "$tree"
launcher=""
if command -v ccache >/dev/null 2>&1; then
  launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
  export CCACHE_BASEDIR="$tree"
fi
jobs=$(nproc)
[ "$jobs" -le 4 ] || jobs=4

# shellcheck disable=SC2086
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release $launcher >"$work/native.log" 2>&1 &&
  cmake --build build -j"$jobs" >>"$work/native.log" 2>&1 ||
  { tail -30 "$work/native.log"; fail "the native tree does not build in '$tree'"; }
(cd build && ./quillox --screenshot 70 "$work/here.png" --size 320x240 --fps 10) >"$work/shot.log" 2>&1 ||
  { cat "$work/shot.log"; fail "the program built in '$tree' cannot take a screenshot"; }
(cd "$(dirname "$reference")" && "$reference" --screenshot 70 "$work/reference.png" --size 320x240 --fps 10) \
  >>"$work/shot.log" 2>&1 || { cat "$work/shot.log"; fail "the reference program cannot take a screenshot"; }
cmp -s "$work/here.png" "$work/reference.png" || fail "the program built in '$tree' draws another picture"
ctest --test-dir build -L unit --output-on-failure -j"$jobs" >"$work/unit.log" 2>&1 ||
  { tail -40 "$work/unit.log"; fail "the unit tests fail in '$tree'"; }
echo "native: built, drew the build tree's picture, $(grep -o '[0-9]* tests passed\|100% tests passed.*' "$work/unit.log" | head -1)"

# Debian's Emscripten runs its JavaScript tools with the system's Node, which looks for Debian's
# own Node modules there.
NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
export NODE_PATH
{ emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DQUILLOX_NATIVE_BUILD="$tree/build" &&
  cmake --build build-web -j"$jobs"; } >"$work/web.log" 2>&1 ||
  { tail -30 "$work/web.log"; fail "the web page does not build in '$tree'"; }
site="$tree/build-web/site"
node --input-type=module -e '
  import {readFileSync} from "node:fs";
  import {createHash} from "node:crypto";
  const site = process.argv[1];
  const {files} = JSON.parse(readFileSync(site + "/manifest.json", "utf8"));
  const bad = files.filter(({url, size, sha256}) => {
    const bytes = readFileSync(site + "/" + url);
    return bytes.length !== size || createHash("sha256").update(bytes).digest("hex") !== sha256;
  });
  if (files.length === 0 || bad.length > 0) {
    console.error("manifest entries that do not match their files:", bad.map(f => f.url));
    process.exit(1);
  }
  console.log(`web: built, ${files.length} files as the manifest says`);' "$site" ||
  fail "the page built in '$tree' does not match its manifest"
rm -rf "$work"
echo "ok: built and tested in a path with spaces and non-ASCII letters"
