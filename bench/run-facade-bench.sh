#!/usr/bin/env bash
# Plays the benchmark's 60 s 1280x720 30 fps clip through the player facade
# (player_bench) and through the media player library alone (mixplayer_bench),
# side by side in the same run, and prints the figures with their ratio:
#   - the facade without painting (pictures taken and copied, not drawn),
#     against the library: target at most 1.1x its CPU per played second;
#   - the facade painting into its 1280x720 widget on a virtual X display,
#     with where the drawing time goes. Xvfb has no GPU, so this is software
#     rendering and costs more than on a pupil's machine.
#
#   bench/run-facade-bench.sh            # builds into build-bench/
#   KAVOLO_BENCH_BUILD_DIR=build ./bench/run-facade-bench.sh
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${KAVOLO_BENCH_BUILD_DIR:-$ROOT/build-bench}
WORK_DIR=${KAVOLO_BENCH_WORK_DIR:-$BUILD_DIR/bench-work}
CLIP=$WORK_DIR/clip_1280x720_30fps_60s.mp4
mkdir -p "$WORK_DIR"

for tool in ffmpeg xvfb-run; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: run scripts/install-deps.sh first" >&2
    exit 1
  fi
done

if [ ! -f "$CLIP" ]; then
  echo "Making the 60 s clip"
  ffmpeg -y -hide_banner -loglevel error \
    -f lavfi -i testsrc2=size=1280x720:rate=30:duration=60 \
    -f lavfi -i sine=frequency=440:sample_rate=44100:duration=60 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 30 \
    -c:a aac -b:a 128k -shortest "$WORK_DIR/partial.mp4"
  mv "$WORK_DIR/partial.mp4" "$CLIP"
fi

echo "Building player_bench and mixplayer_bench in $BUILD_DIR"
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVOLO_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD_DIR" --target player_bench mixplayer_bench -j4 >/dev/null
LIB_BENCH=$BUILD_DIR/bin/mixplayer_bench
FACADE_BENCH=$BUILD_DIR/bin/player_bench

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
echo "Playing through the library, the facade without painting and the facade painting, side by side"
mkdir -p "$WORK_DIR/lib" "$WORK_DIR/nopaint" "$WORK_DIR/paint"
(cd "$WORK_DIR/lib" && "$LIB_BENCH" "$CLIP" --seeks "") >"$WORK_DIR/lib.txt" 2>"$WORK_DIR/lib.stderr" &
lib_pid=$!
(cd "$WORK_DIR/nopaint" && QT_QPA_PLATFORM=offscreen "$FACADE_BENCH" "$CLIP" --no-paint) \
  >"$WORK_DIR/nopaint.txt" 2>"$WORK_DIR/nopaint.stderr" &
nopaint_pid=$!
(cd "$WORK_DIR/paint" && QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  "$FACADE_BENCH" "$CLIP") >"$WORK_DIR/paint.txt" 2>"$WORK_DIR/paint.stderr" &
paint_pid=$!

status=0
for run in lib:$lib_pid nopaint:$nopaint_pid paint:$paint_pid; do
  if ! wait "${run#*:}"; then
    echo "${run%%:*} run failed:" >&2
    tail -n 20 "$WORK_DIR/${run%%:*}.txt" >&2
    tail -n 20 "$WORK_DIR/${run%%:*}.stderr" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] || exit 1

# The programs also write their logs to standard output; keep the figures only.
FIGURES='(mode|played_seconds|cpu_per_played_second|pictures_[a-z]+|upload_ms_per_picture|draw_ms_per_picture|compose_swap_ms_per_frame|frames_swapped): .*'
for run in nopaint paint; do
  grep -oE "$FIGURES" "$WORK_DIR/$run.txt" >"$WORK_DIR/$run.figures"
done
echo; echo "== Library alone =="; cat "$WORK_DIR/lib.txt"
echo; echo "== Facade, no painting =="; cat "$WORK_DIR/nopaint.figures"
echo; echo "== Facade, painting under Xvfb (software rendering) =="; cat "$WORK_DIR/paint.figures"
echo "(upload: the three plane textures; draw: the shader's draw call as issued; compose_swap: the"
echo " widget's compose into the window and the buffer swap, where software rendering spends its time)"

value() { awk -F': ' -v key="$2" '$1 == key { split($2, a, " "); print a[1] }' "$1"; }
lib=$(value "$WORK_DIR/lib.txt" cpu_per_played_second)
nopaint=$(value "$WORK_DIR/nopaint.figures" cpu_per_played_second)
paint=$(value "$WORK_DIR/paint.figures" cpu_per_played_second)
awk -v lib="$lib" -v nopaint="$nopaint" -v paint="$paint" 'BEGIN {
  printf "\n== Same clip, same run ==\n"
  printf "library            cpu per played second: %.4f\n", lib
  printf "facade, no paint   cpu per played second: %.4f\n", nopaint
  printf "facade, painting   cpu per played second: %.4f\n", paint
  printf "ratio facade (no paint) / library: %.2f\n", nopaint / lib
  printf "ratio facade (painting) / library: %.2f\n", paint / lib
  printf "\n== Targets ==\n"
  printf "no painting at most 1.1x the library: %s\n", (nopaint <= 1.1 * lib ? "met" : "missed")
}'
