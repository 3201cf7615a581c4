#!/usr/bin/env bash
# usage: install_layout_test.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1
app=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "install layout: FAILED: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
cd "$work/prefix"
man_page=share/man/man1/pellory-garden.1.gz
doc=share/doc/pellory-garden
for f in bin/pellory-garden share/applications/$app.desktop share/metainfo/$app.metainfo.xml \
  share/icons/hicolor/scalable/apps/$app.svg share/icons/hicolor/256x256/apps/$app.png \
  $man_page $doc/copyright $doc/changelog.Debian.gz share/lintian/overrides/pellory-garden; do
  [ -s "$f" ] || fail "$f was not installed"
done
[ -x bin/pellory-garden ] || fail "bin/pellory-garden is not executable"
# Plasma's wallpaper package, whole (its compiled part is optional at configure time).
plasma=share/plasma/wallpapers/$app
for f in $plasma/metadata.json $plasma/contents/ui/main.qml; do
  [ -s "$f" ] || fail "$f was not installed"
done
# The GNOME Shell extension, each of its files, for the GNOME version it is marked for.
gnome=share/gnome-shell/extensions/pellory-garden@orravane.com
for f in metadata.json extension.js program.js backgrounds.js cover.js indicator.js stylesheet.css; do
  [ -s "$gnome/$f" ] || fail "$gnome/$f was not installed"
done
python3 -c 'import json, sys
m = json.load(open(sys.argv[1]))
assert m["uuid"] == "pellory-garden@orravane.com" and m["shell-version"] == ["43"], m' \
  "$gnome/metadata.json" || fail "the extension's metadata is not for GNOME 43 under its uuid"
# Its QML module under the prefix too, when the build has it.
if [ -d "$build/plasma/qml" ]; then
  ls lib/*/qt5/qml/com/orravane/pellorygarden/libpellorygardenplugin.so >/dev/null 2>&1 ||
    fail "the Plasma plugin's QML module was not installed under the prefix"
fi
# Nothing but the program, what the desktop finds it by, its manual page, its
# copyright and changelog, and the desktop plugins.
extra=$(find . -type f | grep -v -e '^./bin/pellory-garden$' -e '^./share/applications/' \
  -e '^./share/metainfo/' -e '^./share/icons/hicolor/' -e "^./$man_page\$" -e "^./$doc/" \
  -e '^./share/lintian/overrides/pellory-garden$' -e "^./$plasma/" -e '^./lib/.*/qml/' \
  -e "^./$gnome/" || true)
[ -z "$extra" ] || fail "unexpected files installed: $extra"

# The manual page: clean for man's own checks, and every command of the installed
# program's --help on it, as the help writes it.
if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$man_page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "the manual page has warnings: $warnings"
  page=$(LC_ALL=C.UTF-8 MANWIDTH=250 man -l "$man_page" 2>/dev/null | col -b | tr -s ' ')
  commands=$(bin/pellory-garden --help | grep '^  pellory-garden' | sed -E 's/^  //; s/  .*//')
  [ "$(wc -l <<<"$commands")" -ge 10 ] || fail "--help lists too few commands: $commands"
  while read -r command; do
    grep -qF -- "$command" <<<"$page" || fail "the manual page lacks '$command'"
  done <<<"$commands"
  version=$(bin/pellory-garden --version)
  grep -qF "pellory-garden $version" <<<"$page" || fail "the manual page is not of version $version"
fi

entry=share/applications/$app.desktop
grep -qx "Icon=$app" "$entry" || fail "the desktop entry names no icon $app"
grep -qx "Exec=pellory-garden" "$entry" || fail "the desktop entry does not start pellory-garden"
grep -q "^Categories=" "$entry" || fail "the desktop entry has no categories"
grep -q "^NoDisplay" "$entry" && fail "the desktop entry hides itself from menus"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net share/metainfo/$app.metainfo.xml >/dev/null ||
    fail "appstreamcli rejects the metainfo"
fi
grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" share/metainfo/$app.metainfo.xml ||
  fail "the metainfo does not launch the desktop entry"
if command -v file >/dev/null; then
  file share/icons/hicolor/256x256/apps/$app.png | grep -q "PNG image data, 256 x 256" ||
    fail "the PNG icon is not 256x256"
fi

# From elsewhere: the installed copy needs nothing from the build or source tree.
mkdir "$work/elsewhere"
cd "$work/elsewhere"
"$work/prefix/bin/pellory-garden" --version | grep -q . || fail "--version printed nothing"
"$work/prefix/bin/pellory-garden" render --scene aurora --size 64x40 --time 1 --out a.png >/dev/null
[ -s a.png ] || fail "render wrote nothing"
echo "install layout: ok"
