#!/usr/bin/env bash
# Builds the Debian package, installs it the way a user would (apt, which pulls in
# what it depends on) and runs the installed program from a folder of its own.
# It installs into this system, so it needs root; it removes the package again
# when it was not installed before.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "package test: skipped (installing a package needs root)"
  exit 0
fi
root=$PWD
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target pellory-garden pg_package_files
rm -f "$build"/pellory-garden_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$root/$build"/pellory-garden_*.deb)
echo "package test: built $(basename "$deb")"
dpkg-deb --field "$deb" Depends

# lintian's errors fail the test; its warnings and notes are shown. It warns against
# running as root, which this script must.
command -v lintian >/dev/null || bash scripts/setup.sh
lintian_status=0
lintian_out=$(lintian --info --display-info --pedantic "$deb" 2>&1) || lintian_status=$?
lintian_out=$(grep -v -e '^running with root privileges' -e '^N:' <<<"$lintian_out" || true)
echo "${lintian_out:-package test: lintian has nothing to say}"
if grep -q '^E:' <<<"$lintian_out"; then
  echo "package test: FAILED: lintian reports errors" >&2
  exit 1
fi
# Without an error it exits 0; anything else means it did not get to look.
if [ "$lintian_status" -ne 0 ]; then
  echo "package test: FAILED: lintian exited with $lintian_status" >&2
  exit 1
fi

was_installed=no
dpkg-query -W -f='${Status}' pellory-garden 2>/dev/null | grep -q "ok installed" && was_installed=yes
cleanup() {
  [ "$was_installed" = yes ] || DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq pellory-garden >/dev/null || true
  rm -rf "$work"
}
work=$(mktemp -d)
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null

fail() {
  echo "package test: FAILED: $*" >&2
  exit 1
}
app=com.orravane.PelloryGarden
[ "$(command -v pellory-garden)" = /usr/bin/pellory-garden ] || fail "pellory-garden is not /usr/bin/pellory-garden"
for f in /usr/share/applications/$app.desktop /usr/share/metainfo/$app.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/$app.svg /usr/share/icons/hicolor/256x256/apps/$app.png \
  /usr/share/doc/pellory-garden/copyright /usr/share/doc/pellory-garden/changelog.Debian.gz \
  /usr/share/gnome-shell/extensions/pellory-garden@orravane.com/metadata.json \
  /usr/share/gnome-shell/extensions/pellory-garden@orravane.com/extension.js; do
  [ -s "$f" ] || fail "$f is missing"
done
[ "$(man -w pellory-garden)" = /usr/share/man/man1/pellory-garden.1.gz ] ||
  fail "man does not find the manual page"
desktop-file-validate /usr/share/applications/$app.desktop || fail "the desktop entry is not valid"
appstreamcli validate --no-net --pedantic /usr/share/metainfo/$app.metainfo.xml >/dev/null ||
  fail "the AppStream data is not valid"
file /usr/share/icons/hicolor/256x256/apps/$app.png | grep -q "256 x 256" || fail "the PNG icon is not 256 px"

# From a folder of its own, with no source tree or build folder in reach.
cd "$work"
HOME="$work" XDG_CACHE_HOME="$work/cache" pellory-garden render --scene aurora --size 320x200 --out a.png
file a.png | grep -q "PNG image data, 320 x 200" || fail "render wrote no 320x200 PNG"
# The picture is the aurora, not an empty or black frame: many different colours.
colours=$(python3 -c '
import sys, zlib, struct
data = open("a.png", "rb").read()
idat = b"".join(data[i + 8:i + 8 + struct.unpack(">I", data[i:i + 4])[0]]
                for i in range(8, len(data)) if data[i + 4:i + 8] == b"IDAT")
print(len(set(zlib.decompress(idat))))')
[ "$colours" -gt 40 ] || fail "the picture has only $colours distinct byte values"
# With no display at all it says so and renders the previews instead.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work" XDG_CACHE_HOME="$work/cache" pellory-garden)
echo "$out" | grep -q "previews are in" || fail "no preview without a display: $out"
echo "package test: installed $(dpkg-query -W -f='${Version}' pellory-garden), rendered the aurora from $work"
