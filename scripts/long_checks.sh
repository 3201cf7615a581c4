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

# The render thread's tests, the X11 desktop's (in process) and the Wayland
# wallpaper's (the program built with it, under sway). The Wayland tests that wait
# for a picture of a second output or of stock sway's own background are left out:
# ThreadSanitizer makes the program several times slower, and their threads are the
# same as the others'.
tsan=build/tsan
tsan_build() {
  cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPG_TSAN=ON -DPG_WERROR=ON >/dev/null
  cmake --build "$tsan" -j"$(nproc)" --target test_platform_compositor test_desktop \
    test_desktop_smoke test_desktop_wayland pellory-garden
}
tsan_tests() {
  TSAN_OPTIONS="halt_on_error=1:suppressions=$root/tests/tsan.supp" \
    run_ctest "$tsan" -R '^(RenderThread|RenderThreadDeathTest|FramePacerTest|DesktopSmoke|WaylandWallpaper|SwayHarness)\.' \
    -E 'AnAddedOutputGetsItsOwnWallpaper'
}

tsan_group() {
  tsan_build
  tsan_tests
}
timed_step 900 "ThreadSanitizer ($tsan): render thread, desktop and Wayland tests" tsan_group

# Plasma 5.27 for its smoke suite: large, so installed here only, and only what is
# missing (as root; without root the suite is skipped). With Qt 5's QML headers the
# release build below also builds the Plasma wallpaper plugin.
plasma_packages=(kwin-wayland plasma-workspace plasma-desktop kded5 qtwayland5 qdbus-qt5
  dbus-bin python3-dbus qtdeclarative5-dev plasma-wayland-protocols)
# `install_missing WHAT PACKAGE...`: only what is missing, and only as root.
install_missing() {
  local what=$1 missing=() p
  shift
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    echo "$what: everything is installed"
  elif [ "$(id -u)" -ne 0 ]; then
    echo "$what: not installing without root (missing: ${missing[*]})"
  else
    apt-get -o DPkg::Lock::Timeout=900 update -qq
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
      --no-install-recommends "${missing[@]}"
  fi
}
timed_step 600 "setup: Plasma 5.27 for the Plasma checks" install_missing Plasma "${plasma_packages[@]}"

# GNOME Shell 43 for its smoke suite (scripts/gnome_session.py): the shell, its
# compositor, a mock logind and display manager on a private system bus, and GTK 3
# for the native test windows, Xwayland for the session without the extension. Only
# what is missing, as root.
gnome_packages=(gnome-shell mutter gjs webp-pixbuf-loader python3-dbusmock dbus-bin python3-dbus
  python3-gi gir1.2-gtk-3.0 gir1.2-gdkpixbuf-2.0 dconf-service dconf-gsettings-backend xwayland)
timed_step 600 "setup: GNOME Shell 43 for the GNOME checks" install_missing GNOME "${gnome_packages[@]}"

# The same folder and options scripts/package_test.sh builds with, so it finds the
# program already built.
release=build/release
release_build() {
  cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$release" -j"$(nproc)" --target pellory-garden pg_package_files
}
step "release build ($release)" release_build
plasma_smoke() {
  if [ "$(id -u)" -ne 0 ] || ! command -v plasmashell >/dev/null; then
    echo "Plasma smoke: skipped (needs root and Plasma)"
    return 0
  fi
  cmake --build "$release" -j"$(nproc)" --target pg_plasma_wallpaper pg-plasma-probe
  /usr/bin/python3 scripts/plasma_smoke.py --build "$release" --pictures "$release/plasma-smoke"
}
timed_step 300 "Plasma smoke: kwin_wayland, plasmashell and the plugin (root only)" plasma_smoke
# `gnome_check WHAT COMMAND...`: GNOME's checks run the shell as an account of
# their own, so they need root and gnome-shell.
gnome_check() {
  local what=$1
  shift
  if [ "$(id -u)" -ne 0 ] || ! command -v gnome-shell >/dev/null; then
    echo "$what: skipped (needs root and gnome-shell)"
    return 0
  fi
  "$@"
}
timed_step 360 "GNOME smoke: gnome-shell 43 headless with the shell extension (root only)" \
  gnome_check "GNOME smoke" /usr/bin/python3 scripts/gnome_smoke.py --build "$release" \
  --pictures "$release/gnome-smoke"
timed_step 180 "GNOME frame pacing: frames called back through the shell's clones (root only)" \
  gnome_check "GNOME frame pacing" /usr/bin/python3 scripts/gnome_frame_pacing.py \
  --build "$release" --logs "$release/gnome-frame-pacing"
step "Debian package: built, installed, run (root only)" bash scripts/package_test.sh
step "soak: $soak_days day(s) of virtual time on the release build" \
  python3 scripts/soak.py --days "$soak_days" --binary "$release/pellory-garden"

# Each desktop as Debian installs it (openbox, Xfce, LXQt, MATE, nemo's desktop) with
# the program running on it, from the everyday suite's build: about a minute each.
asan=build/asan
desktops_build() {
  cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPG_SANITIZE=ON -DPG_WERROR=ON >/dev/null
  cmake --build "$asan" -j"$(nproc)" --target pellory-garden test_desktop_desktops
}
step "desktops: build ($asan)" desktops_build
desktops_suite() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0 \
    LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
    bash cmake/test_home.sh "$asan/tests/desktop/desktops/test_desktop_desktops"
}
timed_step 500 "desktops: openbox, Xfce, LXQt, MATE, nemo with the program running" desktops_suite

timed_step 600 "fuzz: every target for $fuzz_seconds s (clang, build/fuzz)" \
  bash scripts/fuzz.sh all "$fuzz_seconds"

# Last: on a cold machine it downloads a whole base system.
timed_step 1500 "Debian package in a minimal Debian 12, with and without Recommends (root only)" \
  timeout 1800 bash scripts/package_chroot_test.sh
