#!/usr/bin/env bash
# Times the program's own windows as a user meets them: Xvfb 1920x1080, openbox, a
# tint2 tray, the aurora drawing on llvmpipe, once on a quiet machine and once with
# every core busy. Prints how long the tray icon took after the start, the
# open-at-login question after its window showed, and the menu after a right-click,
# from screenshots taken as fast as they can be (about 0.2 s apart).
#   bash scripts/responsive.sh [RUNS] [PROGRAM]    (defaults: 3, build/release/pellory-garden)
# Not part of the tests: it measures real time.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
program=$(realpath "${2:-build/release/pellory-garden}")
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
if [ ! -x "$program" ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build/release -j"$(nproc)" --target pellory-garden
fi
build=build/asan
[ -d "$build" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPG_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target test_desktop_responsive >/dev/null
export ASAN_OPTIONS=detect_leaks=0
for i in $(seq "$runs"); do
  PG_RESPONSIVE_PROGRAM="$program" "$PWD/cmake/test_home.sh" \
    "$build/tests/desktop/responsive/test_desktop_responsive" 2>&1 |
    grep -E '^(quiet|every core busy):|FAILED|Failure' || true
done
