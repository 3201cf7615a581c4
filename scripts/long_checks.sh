#!/usr/bin/env bash
# The checks beyond the everyday suite (CI runs them after scripts/test.sh):
# ThreadSanitizer on the render thread's hand-over and the desktop; one release build
# that serves both the Debian package test and the soak; every fuzz target for a while.
#   scripts/long_checks.sh [FUZZ_SECONDS] [SOAK_DAYS]     (defaults 30 and 1)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
fuzz_seconds=${1:-30}
soak_days=${2:-1}
_steps_title="scripts/long_checks.sh"
source scripts/steps.sh
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

step "setup: missing packages" bash scripts/setup.sh long

tsan=build/tsan
tsan_build() {
  cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPG_TSAN=ON -DPG_WERROR=ON >/dev/null
  cmake --build "$tsan" -j"$(nproc)" --target test_platform_compositor test_desktop_smoke
}
step "ThreadSanitizer build ($tsan, two test targets)" tsan_build
tsan_tests() {
  TSAN_OPTIONS="halt_on_error=1:suppressions=$root/tests/tsan.supp" \
    run_ctest "$tsan" -R 'RenderThread\.|DesktopSmoke\.'
}
step "ThreadSanitizer: render thread and desktop tests" tsan_tests

# The same folder and options scripts/package_test.sh builds with, so it finds the
# program already built.
release=build/release
release_build() {
  cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$release" -j"$(nproc)" --target pellory-garden pg_package_files
}
step "release build ($release)" release_build
step "Debian package: built, installed, run (root only)" bash scripts/package_test.sh
step "Debian package in a minimal Debian 12, with and without Recommends (root only)" \
  timeout 1800 bash scripts/package_chroot_test.sh
step "soak: $soak_days day(s) of virtual time on the release build" \
  python3 scripts/soak.py --days "$soak_days" --binary "$release/pellory-garden"

step "fuzz: every target for $fuzz_seconds s (clang, build/fuzz)" \
  bash scripts/fuzz.sh all "$fuzz_seconds"
