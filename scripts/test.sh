#!/bin/sh
# Installs what is needed, builds, and runs every test: in the release build (build/), then again
# in a build with AddressSanitizer, UndefinedBehaviorSanitizer and leak detection (build-asan/), so
# that a memory error, undefined behaviour or a leak fails the run as surely as a wrong picture.
# Tests that need a display get one from Xvfb, started here; the rest run headless on Mesa's
# software renderer. Last, as root, the set-up from nothing on clean Debian roots
# (tests/setup/clean_root.sh) and the release check (tests/release/check.sh): chroot and mounts
# need root; a developer who is not root gets everything else and one line saying they were skipped.
set -eu
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ]; then
  ./scripts/install-deps.sh test release
else
  ./scripts/install-deps.sh test
fi

# Two full builds on a small machine: a compiler cache kept in the home directory makes a fresh
# clone on the same machine build in minutes. Paths below this clone are hashed relative to it, so
# clones in other places share the cache. Only the two native builds use it (the web build runs
# Emscripten's own compilers).
cache=""
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.ccache}" CCACHE_BASEDIR="$PWD"
  cache="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi

# Every test, asked for whatever an earlier configure left in the cache: a tool still missing after
# the install above stops the configuration with its package's name, and ctest refuses to call a
# run of no tests a success.
tests="-DQUILLOX_TESTS=ON -DQUILLOX_ALL_TESTS=ON"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release $tests $cache
cmake --build build -j"$(nproc)"
# The web tests' browser driver, pinned by web/package-lock.json.
[ -d web/node_modules/playwright-core ] || (cd web && npm ci --no-audit --no-fund)
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --test-dir build --output-on-failure --no-tests=error --timeout 600 -j"$(nproc)"

# The same suite under the sanitizers, the web and windows labels aside (Emscripten and MinGW build
# those, not this compiler). Leak detection is on; each test names its suppression file (system
# libraries only).
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Release -DQUILLOX_SANITIZE=ON $tests $cache
cmake --build build-asan -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --test-dir build-asan --output-on-failure --no-tests=error --timeout 900 -j"$(nproc)" -LE "web|windows"

./scripts/fuzz-3ds.sh 60
if [ "$(id -u)" -eq 0 ]; then
  ./tests/setup/clean_root.sh
  ./tests/release/check.sh
else
  echo "test.sh: every test passed; the set-up and release checks (tests/setup/clean_root.sh," \
    "tests/release/check.sh) need root and were skipped."
fi
