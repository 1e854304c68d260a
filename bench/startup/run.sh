#!/usr/bin/env bash
# Builds and runs the start-up benchmark: the client's test build and a bare
# program that only shows a page view (startup_bare), started in alternation,
# N runs each, on CORES (taskset), on an X display of their own. Each run gets
# a fresh program folder and runtime folder; the client's has a conf.json that
# points at a running school server and the resource packs a pupil's
# installation has, so its login window shows as it does for a pupil. Measured:
# from the moment the bench starts the process to the first paint of its
# window, which both note alike (the probe's "watchPainted" for the login
# window, the bare program's own note for its view) on the wall clock. Prints
# the median and the worst of each, the ratio of the medians, the load average
# before and after, and the client's log lines of its median run (milliseconds
# from its start). Goal: ratio at most 1.1.
#
#   bench/startup/run.sh                       # taskset -c 0,1, 7 runs each
#   CORES=2,3 N=11 bench/startup/run.sh
#   KAVOLO_BENCH_BUILD_DIR=build-bench bench/startup/run.sh
set -euo pipefail

source "$(dirname "$0")/../benchsetup.sh"
bench_own_display "$@"
CORES=${CORES:-0,1}
N=${N:-7}
BIN=$BUILD_DIR/bin

bench_build startup_bare kavolo_testable schoolserver

WORK_DIR=$BUILD_DIR/bench-startup
rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR/cache" "$WORK_DIR/data"
cd "$WORK_DIR"

export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
export QT_QPA_PLATFORM=xcb
# Caches and browser data shared by the runs (a pupil's machine has them from
# earlier starts); one unmeasured run of each fills them first.
export XDG_CACHE_HOME=$WORK_DIR/cache XDG_DATA_HOME=$WORK_DIR/data
# No session bus: the secret store answers at once that it has nothing.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kavolo-no-bus
unset KAVOLO_TOKEN QTWEBENGINE_REMOTE_DEBUGGING KAVOLO_TEST_STEPS

server_pid=
run_pid=
cleanup() {
  if [ -n "$run_pid" ]; then kill -9 "$run_pid" 2>/dev/null || true; fi
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

taskset -c "$CORES" "$BIN/schoolserver" --write-conf "$WORK_DIR/conf.json" --port-file "$WORK_DIR/port" \
  >"$WORK_DIR/server.txt" 2>&1 &
server_pid=$!
for _ in $(seq 300); do
  [ -s "$WORK_DIR/port" ] && break
  kill -0 "$server_pid" 2>/dev/null || { echo "The school server did not start; see $WORK_DIR/server.txt" >&2; exit 1; }
  sleep 0.1
done
[ -s "$WORK_DIR/port" ] || { echo "The school server gave no port." >&2; exit 1; }

now_ms() { date +%s%3N; }

# One run of `kind` (client or bare) in a fresh folder `dir`: prints the
# milliseconds from its start to its first paint, or "failed".
run_one() {
  local kind=$1 dir=$2
  mkdir -p "$dir/runtime" "$dir/Effects" "$dir/quenbrix/resources"
  chmod 700 "$dir/runtime"
  local program watch
  if [ "$kind" = client ]; then
    cp "$BIN/kavolo_testable" "$dir/kavolo"
    program=$dir/kavolo
    watch=zorv::QtLoginForm
    cp "$WORK_DIR/conf.json" "$dir/conf.json"
    # The resource packs of an installation: present, so no pack box opens.
    for pack in cef.pak Effects/Congratulations.gif Effects/regret.gif quenbrix/resources/app.asar; do
      printf 'present' >"$dir/$pack"
    done
  else
    cp "$BIN/startup_bare" "$dir/startup_bare"
    program=$dir/startup_bare
    watch=QWebEngineView
  fi
  local probe=$dir/probe.jsonl
  local start
  start=$(now_ms)
  (cd "$dir" && XDG_RUNTIME_DIR=$dir/runtime KAVOLO_TEST_PROBE=$probe KAVOLO_TEST_WATCH=$watch \
    exec taskset -c "$CORES" "$program" >"$dir/output.txt" 2>&1) &
  run_pid=$!
  echo "$start" >"$dir/start"
  local painted=
  for _ in $(seq 1200); do
    painted=$(grep -m1 "\"event\":\"watchPainted\".*\"watched\":\"$watch\"" "$probe" 2>/dev/null \
      | sed -n 's/.*"epoch":\([0-9]*\).*/\1/p') || true
    [ -n "$painted" ] && break
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.05
  done
  # The page view's helper processes end with their parent.
  kill "$run_pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.05; done
  kill -9 "$run_pid" 2>/dev/null || true
  wait "$run_pid" 2>/dev/null || true
  run_pid=
  if [ -n "$painted" ]; then echo $((painted - start)); else echo failed; fi
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
worst() { sort -n | tail -1; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
run_one client "$WORK_DIR/warm-client" >/dev/null
run_one bare "$WORK_DIR/warm-bare" >/dev/null
: >client.ms
: >bare.ms
failed=0
for i in $(seq "$N"); do
  # Alternating which goes first, so that a change of load hits both sides.
  if [ $((i % 2)) -eq 1 ]; then order="client bare"; else order="bare client"; fi
  for kind in $order; do
    ms=$(run_one "$kind" "$WORK_DIR/$kind-$i")
    if [ "$ms" = failed ]; then
      failed=$((failed + 1))
      echo "run $i: $kind showed no window; see $WORK_DIR/$kind-$i/output.txt" >&2
    else
      echo "$ms" >>"$kind.ms"
      echo "$ms" >"$WORK_DIR/$kind-$i/ms"
    fi
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

client_med=$(median <client.ms)
bare_med=$(median <bare.ms)
{
  echo "== start to first paint, $N runs each, cores $CORES, load average before: $load_before, after: $load_after =="
  printf 'client (login window)  n=%-2d median %6s ms  worst %6s ms  runs %s\n' "$(wc -l <client.ms)" "$client_med" \
    "$(worst <client.ms)" "$(tr '\n' ' ' <client.ms)"
  printf 'bare (page view)       n=%-2d median %6s ms  worst %6s ms  runs %s\n' "$(wc -l <bare.ms)" "$bare_med" \
    "$(worst <bare.ms)" "$(tr '\n' ' ' <bare.ms)"
  awk -v c="$client_med" -v b="$bare_med" 'BEGIN { if (b > 0) printf "ratio client / bare (medians): %.2f (goal at most 1.10)\n", c / b }'
  echo "runs_failed: $failed"
} | tee result.txt

# Where the client's time goes: its log lines in the run nearest the median,
# in milliseconds from its start.
near=
best=
for i in $(seq "$N"); do
  [ -f "client-$i/ms" ] || continue
  d=$(( $(cat "client-$i/ms") - ${client_med%.*} ))
  d=${d#-}
  if [ -z "$best" ] || [ "$d" -lt "$best" ]; then best=$d; near=$i; fi
done
if [ -n "$near" ] && [ -f "client-$near/log.txt" ]; then
  start=$(cat "client-$near/start")
  echo
  echo "== the client's log in its run $near ($(cat "client-$near/ms") ms), milliseconds from its start =="
  grep -a '^\[' "client-$near/log.txt" | while IFS= read -r line; do
    stamp=${line:1:23}
    at=$(date -d "${stamp/,/.}" +%s%3N 2>/dev/null) || continue
    printf '  +%5d ms  %s\n' $((at - start)) "${line:28:140}"
  done | head -60 | tee -a result.txt
fi
[ "$failed" -eq 0 ]
