#!/usr/bin/env bash
# Installs what is missing, builds, starts the local school server and the client against it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh --target kavolo_programs
# The build folder as scripts/build.sh takes it: relative to the checkout, or absolute.
BUILD_DIR=${KAVOLO_BUILD_DIR:-build}
case "$BUILD_DIR" in
  /*) ;;
  *) BUILD_DIR=$(pwd)/$BUILD_DIR ;;
esac
BIN=$BUILD_DIR/bin
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}"
export QTWEBENGINE_DISABLE_SANDBOX=1
# Without a sound output (a VM, a remote desktop, Xvfb) the client cannot open a
# sound device and a lesson stays black; SDL's dummy output lets it play silently.
# A machine with sound, or an audio driver chosen by the caller, is left alone.
if [ -z "${SDL_AUDIODRIVER:-}" ] && ! NO_SOUND=$(./scripts/sound-output.sh); then
  export SDL_AUDIODRIVER=dummy
  echo "Lessons play without sound: this machine has $NO_SOUND."
fi

# --offer-update: the school server offers a newer version of the client (the update window
# fetches it at login); --no-demo: the plain test school instead of the demo school; every
# other argument goes to the client.
OFFER_UPDATE=0
DEMO=(--demo)
CLIENT_ARGS=()
for arg in "$@"; do
  case "$arg" in
    --offer-update) OFFER_UPDATE=1 ;;
    --no-demo) DEMO=() ;;
    *) CLIENT_ARGS+=("$arg") ;;
  esac
done

# The update site: this build's programs under their manifest names and the three resource
# packs the login fetches when they are missing.
VERSION=$(sed -n 's/^project(kavolo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
SITE=$BUILD_DIR/update-site
rm -rf "$SITE" && mkdir -p "$SITE" "$SITE.work/Effects" "$SITE.work/quenbrix/resources"
cp "$BIN/kavolo" "$SITE/kavolo.exe"
cp "$BIN/Swaplet" "$SITE/Swaplet.exe"
printf 'placeholder\n' > "$SITE.work/cef.pak"
cp playback/resources/icon/playres/VideoLoading.gif "$SITE.work/Effects/Congratulations.gif"
cp playback/resources/icon/playres/VideoLoading.gif "$SITE.work/Effects/regret.gif"
[ -x "$BIN/quenbrix_standin" ] && cp "$BIN/quenbrix_standin" "$SITE.work/quenbrix/quenbrix"
# The classroom program stand-in has no window of its own: it takes the lesson, closes the
# classroom a few seconds later and ends, so the home window comes back.
printf 'wait 5000\nsend closeWnd\nwait 500\nexit 0\n' > "$SITE.work/quenbrix/quenbrix-script.txt"
if [ -d "$BIN/quenbrix" ]; then cp "$SITE.work/quenbrix/quenbrix-script.txt" "$BIN/quenbrix/"; fi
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
# The demo school makes its lesson clips once (ffmpeg, into ~/.cache/kavolo-demo) and tells
# what it is making and how far it is; it listens once they are there.
"$BIN/schoolserver" ${DEMO[@]+"${DEMO[@]}"} --write-conf "$BIN/conf.json" --port-file "$BIN/.schoolserver.port" \
  --update-dir "$SITE" --update-version "$SERVED_VERSION" &
SERVER=$!
trap 'kill $SERVER 2>/dev/null || true' EXIT
while [ ! -s "$BIN/.schoolserver.port" ]; do
  kill -0 "$SERVER" 2>/dev/null || { echo "The school server did not start." >&2; exit 1; }
  sleep 0.2
done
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

guide() {
  cat <<'GUIDE'

kavolo is starting. Log in with any mobile number, e.g. 13800000000, and any password,
e.g. 123456: the local school accepts every login.
GUIDE
  if [ ${#DEMO[@]} -gt 0 ]; then
    cat <<'GUIDE'
The home window shows the demo school's course page. Tab "我的课程":
  直播课 (进入教室)     a live lesson: the teacher's picture, then sign-in, red packet, answer
                        sheets, a vote, a team contest, praise, hand-up (the hand button over
                        the video: raise your hand and the teacher answers in the chat),
                        courseware (its window closes when the teacher ends it), a class test,
                        a quality tip, an invitation to speak, and the learning report at the
                        end (after it the live stream is gone); "?" fetches the class test
                        (answered twice, it counts once), the notes button fills the chat's
                        note strip
  录播课 (开始学习)     a recorded lesson with answer sheets on its time line; at its end
                        "播放下一课次" leads to the second recorded lesson
  直播回放 / 小班回放 (观看回放)   replays that re-enact a red packet, answer sheets and praise
                        (小班回放: the primary-class look of the in-class dialogs)
  小班课堂 (进入教室)   a primary class's live lesson: starts the classroom program (a stand-in
                        that closes after a few seconds)
  学习资料 (下载资料)   downloads a material into the download folder; then "打开资料"
Tab "我的公开课" (or the menu's 我的公开课): an open live course, an open recorded course and an
open replay, played in the open-course window ("▶ 开始播放").
A card whose clip could not be made shows "暂不可用" (the server printed why).
Going back from a lesson (the arrow at the top left) returns to the course page.
"APP下载" in the top bar shows the school's app code.
GUIDE
  fi
}
# The client writes its program log into the working directory: the program folder.
cd "$BIN"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting the client under xvfb-run."
  xvfb-run -a -s "-screen 0 1920x1080x24" "$BIN/kavolo" ${CLIENT_ARGS[@]+"${CLIENT_ARGS[@]}"} &
else
  "$BIN/kavolo" ${CLIENT_ARGS[@]+"${CLIENT_ARGS[@]}"} &
fi
CLIENT=$!
guide

# The client starts the log uploader Sendrow as it ends (退出 in the close prompt, or its crash
# handler). At 退出 Sendrow ends the client itself (SIGTERM, SIGKILL after a few seconds) before it
# packs and uploads the logs to the school server, so the server must outlive it.
UPLOADER=$(realpath "$BIN/Sendrow")
# Sendrow holds Sendrow.lock beside itself (a lock file whose first line is its pid) for its whole
# run; a copy that has not taken it yet, or a lock left by a killed copy, is told by the executable.
uploader_running() {
  local pid=
  { read -r pid < "$BIN/Sendrow.lock"; } 2>/dev/null || true
  if [ -n "$pid" ] && [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$UPLOADER" ]; then
    return 0
  fi
  [ -n "$(find /proc -maxdepth 2 -path '/proc/[0-9]*/exe' -lname "$UPLOADER" -print -quit 2>/dev/null)" ]
}
# A crashing client starts the uploader from a forked copy of itself: give it a moment to appear.
UPLOADER_START_S=3
# Ending the client (5 s), packing, and an upload whose reply the uploader waits for up to 120 s.
UPLOADER_LIMIT_S=180

STATUS=0
wait "$CLIENT" || STATUS=$?
UPLOADED=0
SECONDS=0
until uploader_running; do
  [ "$SECONDS" -ge "$UPLOADER_START_S" ] && break
  sleep 0.2
done
if uploader_running; then
  UPLOADED=1
  echo "Waiting for the log uploader Sendrow to finish its upload (at most ${UPLOADER_LIMIT_S} s)..."
  SECONDS=0
  while uploader_running; do
    if [ "$SECONDS" -ge "$UPLOADER_LIMIT_S" ]; then
      echo "The log uploader is still running after ${UPLOADER_LIMIT_S} s; stopping the school server." >&2
      break
    fi
    sleep 0.2
  done
fi
# Ended on SIGTERM (by the uploader at 退出, which may be done before it is seen here), or killed by
# the uploader when it did not end in time: a normal end. A crash is reported with its status.
if [ "$STATUS" = 143 ] || { [ "$UPLOADED" = 1 ] && [ "$STATUS" = 137 ]; }; then
  STATUS=0
fi
if [ "$STATUS" != 0 ]; then
  if [ "$STATUS" -gt 128 ]; then
    echo "The client ended by signal $((STATUS - 128)) (status $STATUS)." >&2
  else
    echo "The client ended with status $STATUS." >&2
  fi
fi
exit "$STATUS"
