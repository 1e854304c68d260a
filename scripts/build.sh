#!/usr/bin/env bash
# Configures and builds into build/ (or $KAVOLO_BUILD_DIR): everything, or the targets
# given (--target kavolo_programs: the programs alone, as ./run.sh builds them).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${KAVOLO_BUILD_DIR:-build}
# Warnings are errors only in CI. A build folder keeps the settings it was made
# with: a later ./run.sh over a tree that ./test.sh built changes no compile
# command and so builds nothing.
werror=()
if [ "${CI:-}" = "true" ]; then werror=(-DKAVOLO_WERROR=ON); fi
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
# Extra configure options (the sanitizer build sets KAVOLO_CMAKE_ARGS).
read -r -a extra <<< "${KAVOLO_CMAKE_ARGS:-}"
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${werror[@]}" "${extra[@]}"
elif [ ${#werror[@]} -gt 0 ] || [ ${#extra[@]} -gt 0 ]; then
  cmake -S . -B "$BUILD_DIR" "${werror[@]}" "${extra[@]}" >/dev/null
fi
cmake --build "$BUILD_DIR" -j"$(nproc)" "$@"
