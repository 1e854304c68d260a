#!/usr/bin/env bash
# Installs what is missing, builds, starts the local school server and the client against it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh --target kavolo_programs
BIN=$(pwd)/${KAVOLO_BUILD_DIR:-build}/bin
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}"
export QTWEBENGINE_DISABLE_SANDBOX=1

# --offer-update: the school server offers a newer version of the client (the update window
# fetches it at login); every other argument goes to the client.
OFFER_UPDATE=0
CLIENT_ARGS=()
for arg in "$@"; do
  if [ "$arg" = "--offer-update" ]; then OFFER_UPDATE=1; else CLIENT_ARGS+=("$arg"); fi
done

# The update site: this build's programs under their manifest names and the three resource
# packs the login fetches when they are missing.
VERSION=$(sed -n 's/^project(kavolo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
SITE=$(pwd)/${KAVOLO_BUILD_DIR:-build}/update-site
rm -rf "$SITE" && mkdir -p "$SITE" "$SITE.work/Effects" "$SITE.work/quenbrix/resources"
cp "$BIN/kavolo" "$SITE/kavolo.exe"
cp "$BIN/Swaplet" "$SITE/Swaplet.exe"
printf 'placeholder\n' > "$SITE.work/cef.pak"
cp playback/resources/icon/playres/VideoLoading.gif "$SITE.work/Effects/Congratulations.gif"
cp playback/resources/icon/playres/VideoLoading.gif "$SITE.work/Effects/regret.gif"
[ -x "$BIN/quenbrix_standin" ] && cp "$BIN/quenbrix_standin" "$SITE.work/quenbrix/quenbrix"
printf 'classroom\n' > "$SITE.work/quenbrix/resources/app.asar"
(cd "$SITE.work" && zip -qr "$SITE/source.zip" cef.pak)
(cd "$SITE.work/Effects" && zip -qr "$SITE/sourceAnswerGif.zip" .)
(cd "$SITE.work/quenbrix" && zip -qr "$SITE/primaryclass.zip" .)
rm -rf "$SITE.work"
SERVED_VERSION=$VERSION
if [ "$OFFER_UPDATE" = 1 ]; then
  SERVED_VERSION=${VERSION%.*}.$(( ${VERSION##*.} + 1 ))
  # What the newer version changes: one file the installed version lacks.
  printf 'Vantrel %s\n' "$SERVED_VERSION" > "$SITE/ReleaseNotes.txt"
fi

rm -f "$BIN/.schoolserver.port"
"$BIN/schoolserver" --write-conf "$BIN/conf.json" --port-file "$BIN/.schoolserver.port" \
  --update-dir "$SITE" --update-version "$SERVED_VERSION" &
SERVER=$!
trap 'kill $SERVER 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do [ -s "$BIN/.schoolserver.port" ] && break; sleep 0.1; done
PORT=$(cat "$BIN/.schoolserver.port")
echo "Local school server on 127.0.0.1:$PORT"

# As an installer would: the manifest of the installed version in UpdateLive/, so a start
# finds nothing new unless the server offers a newer version.
mkdir -p "$BIN/UpdateLive"
curl -fsS "http://127.0.0.1:$PORT/kavolo/UpdateLive.xml" \
  | sed -e "s/ver=\"$SERVED_VERSION\"/ver=\"$VERSION\"/" -e '/fileName="ReleaseNotes.txt"/d' \
  > "$BIN/UpdateLive/updateLive.xml"

# config/<key>=<value> in kavolo.ini (readable by its owner only).
set_config() {
  local ini="$BIN/kavolo.ini"
  [ -e "$ini" ] || { touch "$ini"; chmod 600 "$ini"; }
  if grep -q '^\[config\]' "$ini"; then
    sed -i "/^\[config\]/,/^\[/{/^$1=/d}" "$ini"
    sed -i "/^\[config\]/a $1=$2" "$ini"
  else
    printf '\n[config]\n%s=%s\n' "$1" "$2" >> "$ini"
  fi
}
if [ "$OFFER_UPDATE" = 1 ]; then
  echo "Offering version $SERVED_VERSION: the login downloads it in the update window and hands over to Swaplet."
  set_config autoLive 1
  set_config SkipVer 0
fi

echo "Starting kavolo. Log in with any mobile number (13800000000) and any password: the local school"
echo "server accepts every login and shows its course page in the home window. Opening lessons from the"
echo "course page comes with a later part of the client."
# The client writes its program log into the working directory: the program folder.
cd "$BIN"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting the client under xvfb-run."
  xvfb-run -a -s "-screen 0 1920x1080x24" "$BIN/kavolo" ${CLIENT_ARGS[@]+"${CLIENT_ARGS[@]}"}
else
  "$BIN/kavolo" ${CLIENT_ARGS[@]+"${CLIENT_ARGS[@]}"}
fi
