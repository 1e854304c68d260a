#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
#   ./test.sh [ctest arguments]              the normal build in build/
#   ./test.sh --sanitize [ctest arguments]   the same suite with AddressSanitizer and
#                                            UndefinedBehaviorSanitizer, in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")"
# The test timeout's factor, and how many tests run per core.
time_scale=1
tests_per_core=2
if [ "${1:-}" = "--sanitize" ]; then
  shift
  export KAVOLO_BUILD_DIR=${KAVOLO_BUILD_DIR:-build-sanitize}
  # GCC's flow warnings are unreliable under ASan: warnings stay warnings here.
  export KAVOLO_CMAKE_ARGS="${KAVOLO_CMAKE_ARGS:-} -DKAVOLO_SANITIZE=ON -DKAVOLO_WERROR=OFF"
  # Every report stops the test that hit it. Leak checking stays off: Qt and fontconfig
  # keep process-wide caches that are never freed and would drown real findings.
  export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  # The sanitized programs run about three times slower and take several times the memory:
  # the build gives each test three times its timeout and its waits three times as long
  # (KAVOLO_TEST_TIME_SCALE, tests/CMakeLists.txt), and half as many tests run at a time.
  time_scale=3
  tests_per_core=1
fi
./scripts/install-deps.sh
# The layers look only down (KAVOLO_LAYERS in CMakeLists.txt), before anything is built.
./scripts/check-layers.sh
./scripts/build.sh
BUILD_DIR=${KAVOLO_BUILD_DIR:-build}
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
export QTWEBENGINE_DISABLE_SANDBOX=1
cd "$BUILD_DIR"
# Most of a test's time is spent waiting (on timers, pages, clips and the
# programs it drives): on two cores the whole suite keeps the processors about
# half busy with four tests at a time. So twice as many tests run as there are
# cores, one per core under the sanitizers (KAVOLO_TEST_JOBS sets another number).
jobs=${KAVOLO_TEST_JOBS:-$((tests_per_core * $(nproc)))}
# On a machine that other work already crowds (a second build and its tests),
# every browser page and clip of a test waits its turn for a core: no new
# test starts while the load average is above four per core
# (KAVOLO_TEST_LOAD sets another limit).
test_load=${KAVOLO_TEST_LOAD:-$((4 * $(nproc)))}
# Tests that need a real window start an X server of their own
# (tests/support/own_display.sh), the others use the offscreen platform; this
# display is there for anything else that looks for one.
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  ctest --output-on-failure -j"$jobs" --test-load "$test_load" --timeout $((600 * time_scale)) "$@"
