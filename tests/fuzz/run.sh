#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each one for the
# given number of seconds (default 20), printing one line per target.
#   tests/fuzz/run.sh [seconds] [target ...]   (no target: every one)
# Seeds come from tests/fuzz/corpus/<target>/; what a run learns stays in
# build-fuzz/corpus/<target>/, crashing inputs land in build-fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-20}
shift || true
only=("$@")
KAVOLO_FUZZ_DEPS=1 ./scripts/install-deps.sh
build=$(pwd)/${KAVOLO_FUZZ_BUILD_DIR:-build-fuzz}
if [ ! -f "$build/CMakeCache.txt" ]; then
  generator=()
  if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
  CC=clang CXX=clang++ cmake -S . -B "$build" "${generator[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVOLO_FUZZ=ON >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target fuzz_all

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
seeds=$(pwd)/tests/fuzz/corpus
dicts=$(pwd)/tests/fuzz
status=0
printf '%-20s %14s %8s %8s\n' target executions coverage crashes
for exe in "$build"/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " == *" $name "* ]]; then continue; fi
  work="$build/corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$work" "$findings" "$seeds/$name"
  args=(-max_total_time="$seconds" -timeout=5 -rss_limit_mb=4096 -print_final_stats=1
        -artifact_prefix="$findings/")
  [ -f "$dicts/$name.dict" ] && args+=(-dict="$dicts/$name.dict")
  log="$build/$name.log"
  # Each target runs in its own folder: readers write their settings and logs
  # beside the program.
  rc=0
  (cd "$build/fuzz" && "./$name" "${args[@]}" "$work" "$seeds/$name") >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  crashes=$(find "$findings" -type f | wc -l)
  printf '%-20s %14s %8s %8s\n' "$name" "${execs:-?}" "${cov:-?}" "$crashes"
  if [ "$rc" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    status=1
    echo "  see $log and $findings/" >&2
  fi
done
exit $status
