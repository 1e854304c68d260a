#!/usr/bin/env bash
# Plays the same 60 s 1280x720 30 fps H.264+AAC clip through the media player
# library (mixplayer_bench) and through Debian's mpv, times a decode-only pass
# of the ffmpeg program, and prints the figures with their ratios.
#
#   bench/run-player-bench.sh            # builds into build-bench/
#   KAVOLO_BENCH_BUILD_DIR=build ./bench/run-player-bench.sh
#
# Needs root only to install mpv when it is missing.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${KAVOLO_BENCH_BUILD_DIR:-$ROOT/build-bench}
WORK_DIR=${KAVOLO_BENCH_WORK_DIR:-$BUILD_DIR/bench-work}
CLIP=$WORK_DIR/clip_1280x720_30fps_60s.mp4
mkdir -p "$WORK_DIR"

if ! command -v ffmpeg >/dev/null; then
  echo "ffmpeg is missing: run scripts/install-deps.sh first" >&2
  exit 1
fi
if ! command -v mpv >/dev/null; then
  echo "Installing mpv for the comparison"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends mpv
fi

if [ ! -f "$CLIP" ]; then
  echo "Making the 60 s clip"
  ffmpeg -y -hide_banner -loglevel error \
    -f lavfi -i testsrc2=size=1280x720:rate=30:duration=60 \
    -f lavfi -i sine=frequency=440:sample_rate=44100:duration=60 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 30 \
    -c:a aac -b:a 128k -shortest "$WORK_DIR/partial.mp4"
  mv "$WORK_DIR/partial.mp4" "$CLIP"
fi

echo "Building mixplayer_bench in $BUILD_DIR"
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVOLO_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD_DIR" --target mixplayer_bench -j4 >/dev/null
BENCH=$(find "$BUILD_DIR" -type f -name mixplayer_bench -perm -u+x | head -n 1)

# user+sys CPU seconds of one command, measured by the shell.
cpu_of() {
  local out=$1; shift
  local TIMEFORMAT='%U %S %R'
  { time "$@" >"$out.stdout" 2>"$out.stderr"; } 2>"$out.time"
  awk '{ printf "%.3f %.3f\n", $1 + $2, $3 }' "$out.time"
}

# The three run side by side, so that whatever else the machine is doing
# weighs on all of them alike.
echo "Playing through the library (60 s, then seeks), through mpv, and decoding with ffmpeg, side by side"
(cd "$WORK_DIR" && "$BENCH" "$CLIP") >"$WORK_DIR/mixplayer.txt" 2>"$WORK_DIR/mixplayer.stderr" &
ours_pid=$!
cpu_of "$WORK_DIR/mpv" mpv --no-config --really-quiet --vo=null --ao=null --hwdec=no "$CLIP" >"$WORK_DIR/mpv.cpu" &
mpv_pid=$!
cpu_of "$WORK_DIR/ffmpeg" ffmpeg -hide_banner -loglevel error -i "$CLIP" -f null - >"$WORK_DIR/ffmpeg.cpu" &
ff_pid=$!
wait "$ff_pid" "$mpv_pid"
if ! wait "$ours_pid"; then
  echo "mixplayer_bench failed:" >&2
  cat "$WORK_DIR/mixplayer.txt" "$WORK_DIR/mixplayer.stderr" >&2
  exit 1
fi
cat "$WORK_DIR/mixplayer.txt"
ours=$(awk -F': ' '/^cpu_per_played_second/ { print $2 }' "$WORK_DIR/mixplayer.txt")
read -r mpv_cpu mpv_wall <"$WORK_DIR/mpv.cpu"
read -r ff_cpu ff_wall <"$WORK_DIR/ffmpeg.cpu"

awk -v ours="$ours" -v mpv="$mpv_cpu" -v mpvwall="$mpv_wall" -v ff="$ff_cpu" -v ffwall="$ff_wall" \
    -f /dev/stdin "$WORK_DIR/mixplayer.txt" <<'AWK'
/^offset_heard_p95_ms/ { p95 = $2 }
/^seek_latency_max_ms/ { seek = $2 }
END {
  clip = 60.0
  mpvps = mpv / clip; ffps = ff / clip
  printf "\n== Same clip, same run ==\n"
  printf "mixplayer  cpu per played second: %.4f\n", ours
  printf "mpv        cpu per played second: %.4f (wall %.1f s)\n", mpvps, mpvwall
  printf "ffmpeg     cpu per clip second (decode only): %.4f (wall %.1f s)\n", ffps, ffwall
  printf "ratio mixplayer / mpv: %.2f\n", ours / mpvps
  printf "ratio mixplayer / ffmpeg decode floor: %.2f\n", ours / ffps
  printf "(offset_heard: picture time against the sound being played; offset_clock: against the\n"
  printf " library's audio clock, which runs ahead of the picture by design)\n"
  printf "\n== Targets ==\n"
  printf "cpu at or below mpv: %s\n", (ours <= mpvps ? "met" : "missed")
  printf "offset p95 under 40 ms: %s (%.1f ms)\n", (p95 + 0 < 40 ? "met" : "missed"), p95
  printf "seek latency under 300 ms: %s (max %.1f ms)\n", (seek + 0 < 300 ? "met" : "missed"), seek
}
AWK
