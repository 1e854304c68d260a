#!/usr/bin/env bash
# Builds and runs the in-class waiting benchmark: the client's test build
# driven against the school server on CORES (taskset), REPS repetitions, warm
# (the clients' cache folder filled by one run before) and then one cold run
# (a fresh cache folder). Prints the median and the worst of every step, with
# ratios to the sign-in dialog, and where the slowest steps' time goes.
# Goals: room message or replay event to the dialog on screen, median at most
# 150 ms and worst at most 300 ms; "tolive" to the lesson window at most
# 1.0 s, to the first picture at most 2.5 s (the same for recorded lessons and
# replays).
#
#   bench/classwait/run.sh                         # taskset -c 0,1, 10 repetitions
#   CORES=0-3 REPS=12 bench/classwait/run.sh
#   STRESS=1 bench/classwait/run.sh                # beside stress-ng --cpu 2 on the same cores
#   KAVOLO_BENCH_BUILD_DIR=build-bench bench/classwait/run.sh
#   LESSONS=live bench/classwait/run.sh            # only some of live,record,replay,primary
set -euo pipefail

source "$(dirname "$0")/../benchsetup.sh"
# Every client of the run on one X display of its own when none is given.
bench_own_display "$@"
CORES=${CORES:-0,1}
REPS=${REPS:-10}

bench_build classwait_bench kavolo_testable schoolserver

WORK_DIR="$BUILD_DIR/bench-classwait"
rm -rf "$WORK_DIR/cold"
mkdir -p "$WORK_DIR/warm" "$WORK_DIR/cold"
cd "$WORK_DIR"

export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
export KAVOLO_BIN_DIR="$BUILD_DIR/bin"

stress_pid=
cleanup() {
  if [ -n "$stress_pid" ]; then kill "$stress_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
if [ -n "${STRESS:-}" ]; then
  taskset -c "$CORES" stress-ng --cpu 2 --quiet &
  stress_pid=$!
fi

bench() {
  taskset -c "$CORES" "$BUILD_DIR/bin/classwait_bench" --lessons "${LESSONS:-live,record,replay,primary}" "$@"
}

run_all() {
  # Warm: one repetition fills the cache folder first (not counted).
  bench --reps 1 --cache "$WORK_DIR/warm" --label warm-up >/dev/null 2>&1 || true
  bench --reps "$REPS" --cache "$WORK_DIR/warm" --label "warm, $REPS repetitions, cores $CORES"
  bench --reps 1 --cache "$WORK_DIR/cold" --label "cold (fresh cache folders), cores $CORES"
}

# The clients log every line to standard output too; keep that in a file
# and show the figures.
bench_figures classwait_bench '^(== |step |slowest |    \+|runs_failed)' run_all

awk '
/^== / { warm = ($0 ~ /== warm/) }
warm && /^step (room|replay)/ && /painted/ {
  med = $0; sub(/.*median +/, "", med); sub(/ .*/, "", med)
  worst = $0; sub(/.*worst +/, "", worst); sub(/ .*/, "", worst)
  if (med + 0 > 150 || worst + 0 > 300) missed = missed "\n  " $0
}
warm && /^step to(live|record|replay)/ {
  med = $0; sub(/.*median +/, "", med); sub(/ .*/, "", med)
  limit = ($0 ~ /lesson window/) ? 1000 : 2500
  if (med + 0 > limit) missed = missed "\n  " $0
}
END {
  printf "\n== Goals (warm) ==\n"
  if (missed == "") print "every step within its goal"
  else printf "missed:%s\n", missed
}' result.txt
