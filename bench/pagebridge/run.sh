#!/usr/bin/env bash
# Builds and runs the page bridge benchmark: a school page sends 10,000 page
# messages at once, then 10,000 paced ones, through a Chromium view; prints
# messages per second and the send-to-signal times (goal: at least 10,000/s,
# p99 under 5 ms).
#
#   bench/pagebridge/run.sh                      # builds into build/
#   KAVOLO_BENCH_BUILD_DIR=build-bench bench/pagebridge/run.sh
set -euo pipefail

source "$(dirname "$0")/../benchsetup.sh"
bench_own_display "$@"
bench_build pagebridge_bench
BENCH="$BUILD_DIR/bin/pagebridge_bench"

# The program folder gets conf.json and the logs; keep it apart from the client's.
WORK_DIR="$BUILD_DIR/bench-pagebridge"
mkdir -p "$WORK_DIR"
cp "$BENCH" "$WORK_DIR/"
cd "$WORK_DIR"
rm -f websocktlog.txt log.txt

# The client logs every message to standard output as well; keep that in a
# file and show the figures.
bench_figures pagebridge_bench '^(burst_|messages_|paced_|send_to_)' ./pagebridge_bench

awk -F': ' '
/^messages_per_second/ { rate = $2 }
/^send_to_signal_p99_ms/ { p99 = $2 }
END {
  printf "\n== Goals ==\n"
  printf "at least 10000 messages/s: %s (%d/s)\n", (rate + 0 >= 10000 ? "met" : "missed"), rate
  printf "p99 page send to signal under 5 ms: %s (%.3f ms)\n", (p99 + 0 < 5 ? "met" : "missed"), p99
}' result.txt
