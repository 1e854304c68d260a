#!/usr/bin/env bash
# Measures a clean build of everything ./test.sh builds, without the compiler
# cache, held to N cores, and prints the wall time, the processor time and the
# ten slowest build steps. With a reference revision it builds that revision too,
# in the same run on the same machine, and prints the ratios.
#
#   bench/buildtime.sh N [REFERENCE]     e.g. bench/buildtime.sh 2 5a28816
#
# Both trees are checked out into a temporary folder (the working tree is not
# touched; what is measured is the committed HEAD). Needs what
# scripts/install-deps.sh installs.
set -euo pipefail

CORES=${1:?usage: bench/buildtime.sh N [REFERENCE]}
REFERENCE=${2:-}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kavolo-buildtime.XXXXXX")
trap 'rm -rf "$WORK"; git -C "$ROOT" worktree prune' EXIT

max=$(( $(nproc) - 1 ))
if [ "$CORES" -gt $(( max + 1 )) ]; then
  echo "this machine has $(( max + 1 )) cores" >&2
  exit 1
fi
CPUS="0-$(( CORES - 1 ))"

# failed <label> <step>: says which step of which tree failed, with the end of
# its log, and keeps the log beside the temporary folder (which is removed).
failed() {
  local keep=${TMPDIR:-/tmp}/kavolo-buildtime-$1.$2.log
  cp "$WORK/$1.$2.log" "$keep"
  echo "$1: the $2 step failed; its log is kept in $keep. It ends:" >&2
  tail -20 "$keep" >&2
  exit 1
}

# build_steps <build folder>: "<seconds> s  <output>", one line per build step.
# .ninja_log has a line per output (start ms, end ms, mtime, output, command
# hash), so a step with several outputs has several lines, some of them by
# absolute path; a step is named by its first output, from the build folder.
build_steps() {
  awk -F'\t' -v dir="$1/" '
    /^#/ { next }
    !seen[$1 FS $2 FS $5]++ {
      out = $4
      if (index(out, dir) == 1) out = substr(out, length(dir) + 1)
      printf "%8.1f s  %s\n", ($2 - $1) / 1000, out
    }' "$1/.ninja_log"
}

# build_one <label> <revision>: prints "<label> <wall s> <user s> <sys s>" on the
# last line of its log and keeps the ninja log for the slowest steps.
build_one() {
  local label=$1 revision=$2
  local src=$WORK/$label
  git -C "$ROOT" worktree add -q --detach "$src" "$revision"
  local start end
  start=$(date +%s.%N)
  # The processor time of the whole build comes from the children's times.
  (
    cd "$src"
    export CCACHE_DISABLE=1
    taskset -c "$CPUS" cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      >"$WORK/$label.configure.log" 2>&1 || failed "$label" configure
    taskset -c "$CPUS" cmake --build build -j"$CORES" >"$WORK/$label.build.log" 2>&1 \
      || failed "$label" build
    times >"$WORK/$label.times"
  )
  end=$(date +%s.%N)
  # `times` prints the shell's own line, then its children's: "XmY.YYYs XmY.YYYs".
  local children
  children=$(sed -n 2p "$WORK/$label.times")
  local user sys
  user=$(echo "$children" | awk '{ split($1, a, /[ms]/); print a[1] * 60 + a[2] }')
  sys=$(echo "$children" | awk '{ split($2, a, /[ms]/); print a[1] * 60 + a[2] }')
  local wall
  wall=$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')
  local steps
  steps=$(build_steps "$src/build" | wc -l)
  printf '%s: %s build steps, wall %.0f s, processor %.0f s (user %.0f s, system %.0f s) on %s cores\n' \
    "$label" "$steps" "$wall" "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" "$user" "$sys" "$CORES"
  echo "  ten slowest steps:"
  # awk reads to the end: head would close the pipe under sort, whose SIGPIPE
  # fails the script under pipefail.
  build_steps "$src/build" | sort -rn | awk 'NR <= 10'
  echo "$label $wall $user $sys" >>"$WORK/results"
  git -C "$ROOT" worktree remove --force "$src"
}

echo "Clean builds without the compiler cache on $CORES cores (taskset -c $CPUS)"
build_one head HEAD
if [ -n "$REFERENCE" ]; then
  build_one reference "$REFERENCE"
  awk '
    $1 == "head" { hw = $2; hp = $3 + $4 }
    $1 == "reference" { rw = $2; rp = $3 + $4 }
    END { printf "head against reference: wall %.2f, processor %.2f\n", hw / rw, hp / rp }
  ' "$WORK/results"
fi
