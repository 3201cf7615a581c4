#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the app need; only what is missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libutf8proc-dev libssl-dev libcurl4-openssl-dev
  libepoxy-dev libegl-dev libegl1-mesa-dev libgl1-mesa-dri libgbm-dev
  libcairo2-dev libpango1.0-dev libpng-dev libjpeg62-turbo-dev fonts-ipafont fonts-dejavu-core
  glslang-tools ccache locales libxcb-dpms0-dev
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins libx11-xcb-dev libxcb1-dev
  xvfb xauth x11-utils libxrandr2 openbox dbus python3-dbusmock
  dpkg-dev librsvg2-bin appstream desktop-file-utils file lintian man-db python3
  xdotool xfwm4 xfdesktop4 i3-wm tint2
  imagemagick libglib2.0-bin
  clang libclang-rt-14-dev
  libwayland-dev wayland-protocols libegl-dev qt6-wayland
  sway grim foot waybar cage lintian man-db groff-base
)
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
