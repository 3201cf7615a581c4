#!/usr/bin/env bash
# Installs the Debian 12 packages one role needs; only what is missing.
#   setup.sh run    building and running the program (scripts/run.sh)
#   setup.sh test   that and the tests' tools and desktops (scripts/test.sh; the default)
#   setup.sh long   that and the desktops the long checks run (scripts/long_checks.sh)
# One package a line, so lists from several changes merge without conflicts.
set -euo pipefail
role=${1:-test}
run_packages=(
  build-essential
  cmake
  ninja-build
  pkg-config
  python3
  ccache
  nlohmann-json3-dev
  libutf8proc-dev
  libssl-dev
  libcurl4-openssl-dev
  libepoxy-dev
  libegl-dev
  libegl1-mesa-dev
  libgl1-mesa-dri
  libgbm-dev
  libcairo2-dev
  libpango1.0-dev
  libpng-dev
  libjpeg62-turbo-dev
  fonts-ipafont
  fonts-dejavu-core
  qt6-base-dev
  qt6-svg-dev
  qt6-qpa-plugins
  qt6-wayland
  libx11-xcb-dev
  libxcb1-dev
  libxcb-dpms0-dev
  libwayland-dev
  wayland-protocols
  librsvg2-bin
)
test_packages=(
  git
  clang-format
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  glslang-tools
  locales
  xvfb
  xauth
  x11-utils
  libxrandr2
  openbox
  dbus
  python3-dbusmock
  python3-numpy
  python3-pil
  dpkg-dev
  appstream
  desktop-file-utils
  file
  lintian
  man-db
  groff-base
  xdotool
  xfwm4
  xfdesktop4
  i3-wm
  tint2
  imagemagick
  libglib2.0-bin
  clang
  libclang-rt-14-dev
  sway
  grim
  foot
  waybar
  cage
  swaybg
  sway-backgrounds
  picom
)
# Each desktop as Debian installs it, for the desktop suites of the long checks.
long_packages=(
  xfce4-panel
  caja
  marco
  mate-panel
  pcmanfm-qt
  lxqt-panel
  nemo
  thunar
  mate-settings-daemon-common
  debootstrap
)
case $role in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  long) packages=("${run_packages[@]}" "${test_packages[@]}" "${long_packages[@]}") ;;
  *)
    echo "usage: setup.sh [run|test|long]" >&2
    exit 2
    ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
