#!/usr/bin/env bash
# The everyday suite: installs what is missing, builds with AddressSanitizer and UBSan
# and runs every test, compiles every benchmark (none is run), then builds only what
# the signboard variant adds and runs its tests. scripts/long_checks.sh runs the
# longer checks (ThreadSanitizer, the package, fuzzing, the soak).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
_steps_title="scripts/test.sh"
source scripts/steps.sh
# Paths inside the checkout are hashed relative to it, so clones in other folders
# reuse each other's compiled objects.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# The leak checker reads each thread's dynamic TLS from what it saw of
# __tls_get_addr; with Mesa's threads that record can hold a stale slot, and the
# checker then crashes at exit instead of reporting. Not watching those calls
# leaves dynamic TLS unscanned, which the suppressions already cover.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

step "setup: missing packages" bash scripts/setup.sh test

asan=build/asan
asan_build() {
  cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPG_SANITIZE=ON -DPG_WERROR=ON >/dev/null
  cmake --build "$asan" -j"$(nproc)"
}
step "ASan/UBSan build ($asan)" asan_build
step "ASan/UBSan: every test" run_ctest "$asan"

benchmarks() {
  if ! grep -q '^build bench:' "$asan/build.ninja"; then
    echo "test: no benchmarks configured (Google Benchmark, libbenchmark-dev, not found)" >&2
    return 1
  fi
  cmake --build "$asan" -j"$(nproc)" --target bench
}
step "benchmarks: compiled, not run" benchmarks

# The signboard built in: only the targets it adds, and only their tests (these talk
# to servers the tests start on 127.0.0.1).
sign=build/asan-sign
sign_build() {
  cmake -S . -B "$sign" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPG_SANITIZE=ON -DPG_WERROR=ON \
    -DPG_SIGNBOARD=ON >/dev/null
  cmake --build "$sign" -j"$(nproc)" --target test_sign test_sign_feed test_sign_headless \
    test_platform_net test_platform_image pellory-garden
}
step "signboard variant build ($sign)" sign_build
step "signboard variant: its tests" run_ctest "$sign" -R '^(Sign|Http|DecodePicture)'
