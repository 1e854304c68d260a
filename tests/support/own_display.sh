#!/usr/bin/env bash
# Runs a test on an X server of its own (1920x1080): the windows, pointer moves
# and focus changes of the tests running at the same time never reach it.
#   own_display.sh <test executable> [arguments ...]
set -u
numberFile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$numberFile" 2>/dev/null &
server=$!
for _ in $(seq 200); do
  [ -s "$numberFile" ] && break
  sleep 0.05
done
if [ ! -s "$numberFile" ]; then
  echo "own_display.sh: Xvfb did not start" >&2
  kill "$server" 2>/dev/null
  rm -f "$numberFile"
  exit 1
fi
export DISPLAY=":$(tr -d '[:space:]' < "$numberFile")"
rm -f "$numberFile"
"$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
