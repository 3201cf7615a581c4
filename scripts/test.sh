#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan, and runs every test;
# then, as root, builds the Debian package, installs it and runs the installed program.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
# Paths inside the checkout are hashed relative to it, so clones in other folders
# reuse each other's compiled objects.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
build=build/asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPG_SANITIZE=ON -DPG_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
# Every benchmark compiles (none is run), so none rots unseen.
if ! grep -q '^build bench:' "$build/build.ninja"; then
  echo "test: no benchmarks configured (Google Benchmark, libbenchmark-dev, not found)" >&2
  exit 1
fi
cmake --build "$build" -j"$(nproc)" --target bench
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$build" && ctest --output-on-failure -j"$(nproc)")

# Again with the signboard built in: only what it adds, and only its tests (these
# talk to servers the tests start on 127.0.0.1).
sign=build/asan-sign
cmake -S . -B "$sign" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPG_SANITIZE=ON -DPG_WERROR=ON \
  -DPG_SIGNBOARD=ON >/dev/null
cmake --build "$sign" -j"$(nproc)" --target test_sign test_sign_feed test_sign_headless \
  test_platform_net test_platform_image pellory-garden
(cd "$sign" && ctest --output-on-failure -j"$(nproc)" -R '^(Sign|Http|DecodePicture)')

# The render thread's hand-over and the desktop under ThreadSanitizer.
tsan=build/tsan
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPG_TSAN=ON -DPG_WERROR=ON >/dev/null
cmake --build "$tsan" -j"$(nproc)" --target test_platform_compositor test_desktop_smoke
(cd "$tsan" && TSAN_OPTIONS="halt_on_error=1:suppressions=$root/tests/tsan.supp" \
  ctest --output-on-failure -j"$(nproc)" -R 'RenderThread\.|DesktopSmoke\.')

# The Debian package, installed and run as a user would (as root; skipped otherwise).
bash "$root/scripts/package_test.sh"

# Hostile input and time: every fuzz target for about 30 s, and a one-day soak under
# LeakSanitizer (scripts/fuzz.sh and scripts/soak.py run them longer).
bash scripts/fuzz.sh all 30
python3 scripts/soak.py --days 1
