#!/usr/bin/env bash
# SIGKILLs the headless program mid-save RUNS times (default 1000) and checks the
# settings file after each kill: one whole JSON object, never a mix, never empty.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1000}
build=build/asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPG_SANITIZE=ON -DPG_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target test_headless pellory-garden
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
PG_KILL_RUNS=$runs cmake/test_home.sh "$build/tests/headless/test_headless" \
  --gtest_filter='KillNine.*'
