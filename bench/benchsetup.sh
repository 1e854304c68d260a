# The start every benchmark's run.sh shares; sourced after `set -euo pipefail`.
#   ROOT       the checkout
#   BUILD_DIR  KAVOLO_BENCH_BUILD_DIR, else KAVOLO_BUILD_DIR, else build/: relative to
#              the checkout, or absolute
#   bench_build TARGET...   builds them there, configuring the folder first when it is new
#   bench_own_display "$@"  runs the calling script again on an X display of its own
#                           when none is given
#   bench_figures NAME PATTERN COMMAND...
#                           runs the command with its output in output.txt, shows the
#                           lines matching PATTERN (kept in result.txt), and ends the
#                           script when the command failed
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

bench_own_display() {
  if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$0" "$@"
  fi
}

bench_figures() {
  local name=$1 pattern=$2 status=0
  shift 2
  "$@" >output.txt 2>&1 || status=$?
  grep -E "$pattern" output.txt | tee result.txt
  if [ "$status" -ne 0 ]; then
    echo "$name failed ($status); see $PWD/output.txt" >&2
    exit 1
  fi
}

export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}"
export QTWEBENGINE_DISABLE_SANDBOX=1
