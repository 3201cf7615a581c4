#!/usr/bin/env bash
# Installs the Debian package into a minimal Debian 12 system (debootstrap minbase,
# from apt's configured sources) the way a user with nothing else would, once with
# and once without Recommends, and runs it there under Xvfb in English and Japanese.
# Screenshots of the menu in each language go to build/package-chroot/.
#   scripts/package_chroot_test.sh [DEB]   (root only; DEB: the package to test)
# The base system and the downloaded packages are kept in build/package-chroot/ so a
# second run downloads nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "package chroot test: skipped (debootstrap and chroot need root)"
  exit 0
fi
root=$PWD
deb=${1:-$(ls "$root"/build/release/pellory-garden_*.deb 2>/dev/null | head -n 1)}
[ -f "$deb" ] || {
  echo "package chroot test: no package (build it with scripts/package_test.sh)" >&2
  exit 1
}
cache=$root/build/package-chroot
mkdir -p "$cache/archives/partial"
fail() {
  echo "package chroot test: FAILED: $*" >&2
  exit 1
}

# The mirror apt is configured with, so the test needs nothing the machine lacks.
mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' |
  awk '$2 == "bookworm" { print $1; exit }')
[ -n "$mirror" ] || fail "apt has no bookworm source configured"

base=$cache/base.tar
if [ ! -s "$base" ]; then
  echo "package chroot test: debootstrap minbase bookworm from $mirror"
  tmp=$(mktemp -d)
  timeout 900 debootstrap --variant=minbase --cache-dir="$cache/archives" bookworm "$tmp" "$mirror" \
    >"$cache/debootstrap.log" 2>&1 || {
    tail -n 20 "$cache/debootstrap.log" >&2
    rm -rf "$tmp"
    fail "debootstrap failed (log: $cache/debootstrap.log)"
  }
  tar -C "$tmp" -cf "$base.part" . && mv "$base.part" "$base"
  rm -rf "$tmp"
fi

system=""
unmount() {
  [ -n "$system" ] || return 0
  for m in var/cache/apt/archives proc dev/pts dev; do
    mountpoint -q "$system/$m" && umount -l "$system/$m"
  done
  rm -rf "$system"
  system=""
}
trap unmount EXIT

# A fresh system from the base, with this machine's sources and the shared archive.
fresh_system() {
  system=$(mktemp -d)
  tar -C "$system" -xf "$base"
  chmod 755 "$system"  # the folder debootstrap filled was private
  rm -f "$system/etc/apt/sources.list"
  cp /etc/apt/sources.list "$system/etc/apt/" 2>/dev/null || true
  mkdir -p "$system/etc/apt/sources.list.d"
  cp -r /etc/apt/sources.list.d/. "$system/etc/apt/sources.list.d/" 2>/dev/null || true
  cp /usr/share/keyrings/debian-archive-keyring.gpg "$system/usr/share/keyrings/" 2>/dev/null || true
  mount --bind /dev "$system/dev"
  mount --bind /dev/pts "$system/dev/pts"
  mount -t proc proc "$system/proc"
  mount --bind "$cache/archives" "$system/var/cache/apt/archives"
  cp "$deb" "$system/tmp/"
}

in_system() {
  chroot "$system" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"
}

# The program as a user, on an X server of its own, with a session bus; each
# language's menu is opened and the screen kept.
run_as_user() {
  local variant=$1
  in_system useradd -m garden
  cat >"$system/tmp/session.sh" <<'EOF'
set -u
cd "$HOME"
# The chroot shares this machine's abstract sockets, where other X servers listen:
# the server picks a free display itself and says which.
rm -f /tmp/display
Xvfb -displayfd 3 -screen 0 1024x700x24 -fbdir /tmp -nolisten tcp 3>/tmp/display >/tmp/xvfb.log 2>&1 &
for _ in $(seq 300); do [ -s /tmp/display ] && [ -f /tmp/Xvfb_screen0 ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 /tmp/display)"
status=0
for lang in en ja; do
  LANGUAGE=$lang pellory-garden >"/tmp/run-$lang.log" 2>&1 &
  pid=$!
  up=no
  for _ in $(seq 300); do
    pellory-garden status >/dev/null 2>&1 && { up=yes; break; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ "$up" != yes ]; then
    echo "$lang: the program did not start:"; tail -n 20 "/tmp/run-$lang.log"; status=1; continue
  fi
  pellory-garden mode deepsea >/dev/null
  pellory-garden popup >/dev/null || { echo "$lang: popup failed"; status=1; }
  sleep 3
  cp /tmp/Xvfb_screen0 "/tmp/screen-$lang.xwd"
  pellory-garden menu >"/tmp/menu-$lang.txt" || status=1
  pellory-garden quit >/dev/null || { echo "$lang: quit failed"; status=1; }
  wait "$pid" || { echo "$lang: exit status $?"; status=1; }
done
exit $status
EOF
  chmod 755 "$system/tmp/session.sh"
  in_system su garden -s /bin/bash -c "HOME=/home/garden dbus-run-session -- bash /tmp/session.sh" || {
    cp "$system"/tmp/*.log "$cache/" 2>/dev/null || true
    fail "$variant: the program did not run (its logs: $cache/run-*.log, xvfb.log)"
  }
}

check_variant() {
  local variant=$1 recommends=$2
  echo "package chroot test: $variant"
  fresh_system
  in_system apt-get -o APT::Sandbox::User=root update -qq
  # What the test itself needs: an X server and a session bus; no fonts, no Qt.
  in_system apt-get -o APT::Sandbox::User=root install -y -qq --no-install-recommends xvfb xauth dbus >/dev/null
  in_system apt-get -o APT::Sandbox::User=root install -y -qq "$recommends" /tmp/"$(basename "$deb")" >/dev/null ||
    fail "$variant: apt could not install the package"
  in_system dpkg-query -W -f='${Package}\n' >"$cache/$variant-packages.txt"
  run_as_user "$variant"
  for lang in en ja; do
    cp "$system/tmp/run-$lang.log" "$cache/$variant-run-$lang.log"
    cp "$system/tmp/menu-$lang.txt" "$cache/$variant-menu-$lang.txt"
    convert "xwd:$system/tmp/screen-$lang.xwd" "$cache/$variant-menu-$lang.png"
  done
  # The Japanese menu's titles in Japanese, and a Japanese face to draw them with.
  grep -q "深海" "$cache/$variant-menu-ja.txt" || fail "$variant: the menu is not in Japanese"
  grep -q "Deep" "$cache/$variant-menu-en.txt" || fail "$variant: the menu is not in English"
  local fonts
  fonts=$(grep -x -e fonts-ipafont-gothic -e fonts-noto-cjk -e fonts-vlgothic \
    "$cache/$variant-packages.txt" | tr '\n' ' ')
  [ -n "$fonts" ] || fail "$variant: no font for Japanese text is installed"
  echo "package chroot test: $variant: ran in both languages; Japanese from $fonts"
  unmount
}

check_variant no-recommends --no-install-recommends
check_variant recommends --install-recommends
echo "package chroot test: pictures of the menu in $cache/*-menu-{en,ja}.png"
