#!/usr/bin/env bash
# Installs what is missing, builds, starts the local school server and the client against it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh
BIN=$(pwd)/${KAVOLO_BUILD_DIR:-build}/bin
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}"
export QTWEBENGINE_DISABLE_SANDBOX=1

rm -f "$BIN/.schoolserver.port"
"$BIN/schoolserver" --write-conf "$BIN/conf.json" --port-file "$BIN/.schoolserver.port" &
SERVER=$!
trap 'kill $SERVER 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do [ -s "$BIN/.schoolserver.port" ] && break; sleep 0.1; done
echo "Local school server on 127.0.0.1:$(cat "$BIN/.schoolserver.port")"

echo "Starting kavolo. Log in with any mobile number (13800000000) and any password: the local school"
echo "server accepts every login. The home and lesson windows come with later parts of the client."
# The client writes its program log into the working directory: the program folder.
cd "$BIN"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting the client under xvfb-run."
  xvfb-run -a -s "-screen 0 1920x1080x24" "$BIN/kavolo" "$@"
else
  "$BIN/kavolo" "$@"
fi
