#!/bin/sh
# Installs what is needed, builds, and runs every test. Tests that need a display get one from
# Xvfb, started here; the rest run headless on Mesa's software renderer.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
# The web tests' browser driver, pinned by web/package-lock.json.
[ -d web/node_modules/playwright-core ] || (cd web && npm ci --no-audit --no-fund)
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build --output-on-failure --timeout 600 -j"$(nproc)"
./scripts/fuzz-3ds.sh 60
./tests/release/check.sh
