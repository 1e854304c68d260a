# The start every benchmark's run.sh shares; sourced after `set -euo pipefail`.
#   ROOT       the checkout
#   BUILD_DIR  KAVOLO_BENCH_BUILD_DIR, else KAVOLO_BUILD_DIR, else build/: relative to
#              the checkout, or absolute
#   bench_build TARGET...   builds them there, configuring the folder first when it is new
# and the browser's flags for a headless run as root.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${KAVOLO_BENCH_BUILD_DIR:-${KAVOLO_BUILD_DIR:-build}}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR=$ROOT/$BUILD_DIR ;; esac

bench_build() {
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  local targets=()
  for target in "$@"; do targets+=(--target "$target"); done
  cmake --build "$BUILD_DIR" "${targets[@]}" -j4 >/dev/null
}

export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}"
export QTWEBENGINE_DISABLE_SANDBOX=1
