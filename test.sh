#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh
BUILD_DIR=${KAVOLO_BUILD_DIR:-build}
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
export QTWEBENGINE_DISABLE_SANDBOX=1
cd "$BUILD_DIR"
# One virtual display for the tests that need a real window; the others use
# the offscreen platform (set per test in CMake).
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  ctest --output-on-failure -j"$(nproc)" --timeout 600 "$@"
