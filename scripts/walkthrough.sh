#!/usr/bin/env bash
# Remakes the README's walkthrough pictures (docs/walkthrough/*.png): the demo school tour
# (tests/roads/tst_demotour) drives the real client (kavolo_testable with its probe) on an
# Xvfb display of its own against the demo school (through a whole live lesson, to its
# learning report), and keeps its pictures at half size.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${KAVOLO_BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  ./scripts/install-deps.sh
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" --target tst_demotour kavolo_testable quenbrix_standin schoolserver
OUT=$(pwd)/docs/walkthrough
SHOTS=$(mktemp -d)
trap 'rm -rf "$SHOTS"' EXIT
echo "Running the demo school tour (about ten minutes: the live lesson runs to its end; the first run also makes the lesson clips)..."
KAVOLO_WALKTHROUGH_DIR="$SHOTS" \
  ctest --test-dir "$BUILD_DIR" -R '^tst_demotour$' --output-on-failure
mkdir -p "$OUT"
rm -f "$OUT"/walkthrough-*.png
cp "$SHOTS"/walkthrough-*.png "$OUT"/
ls -l "$OUT"
