#!/bin/sh
# Runs a test in a D-Bus session of its own with a throw-away, unlocked
# keyring (gnome-keyring's Secret Service), so the test never touches a real
# user's secrets and needs no person to unlock anything.
set -eu
home=$(mktemp -d)
mkdir -p "$home/.cache" "$home/.local/share/keyrings" "$home/run"
chmod 700 "$home" "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
rc=0
dbus-run-session -- sh -c '
  eval "$(printf "%s" kavolo-test | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
  exec "$@"' sh "$@" || rc=$?
# The keyring daemon ends with its D-Bus session.
rm -rf "$home"
exit $rc
