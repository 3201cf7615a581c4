#!/usr/bin/python3
"""A Plasma 5 Wayland session of its own for the checks: kwin_wayland on its
virtual backend (software rendering) at 1280x800, kded5 and plasmashell, all as the
unprivileged account pg-wayland-test with a private runtime folder, home and
session bus. Run by root (KWin, like every compositor, refuses root).

KWin's file capability (cap_sys_resource) cannot be kept in a container, so the
session runs a copy of kwin_wayland without it, and lets clients take screenshots
without the desktop file KWin would otherwise ask for.

  /usr/bin/python3 scripts/plasma_session.py shot OUT.png     (inside a session)

takes a picture of the whole workspace through org.kde.KWin.ScreenShot2. Needs the
system's python3 (python3-dbus).
"""
import json, os, shutil, struct, subprocess, sys, tempfile, zlib

WIDTH, HEIGHT = 1280, 800
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from user_session import UserSession  # noqa: E402




def write_png(path, width, height, rows):
    """rows: bytes of RGB, height rows of width*3."""
    raw = b"".join(b"\0" + rows[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 3)))
        f.write(chunk(b"IEND", b""))


def capture():
    """The workspace as (width, height, RGB bytes), through KWin's ScreenShot2."""
    import dbus
    bus = dbus.SessionBus()
    shot = dbus.Interface(bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
                          "org.kde.KWin.ScreenShot2")
    r, w = os.pipe()
    info = shot.CaptureWorkspace({"native-resolution": True}, dbus.types.UnixFd(w))
    os.close(w)
    parts = []
    while True:
        part = os.read(r, 1 << 20)
        if not part:
            break
        parts.append(part)
    os.close(r)
    data = b"".join(parts)
    width, height, stride = int(info["width"]), int(info["height"]), int(info["stride"])
    fmt = int(info.get("format", 0))
    # QImage formats 4, 5, 6 (RGB32, ARGB32, premultiplied): B, G, R, A in memory.
    if fmt not in (4, 5, 6) or len(data) < stride * height:
        raise SystemExit(f"unexpected screenshot: format {fmt}, {len(data)} bytes")
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]
        out = y * width * 3
        rgb[out:out + width * 3:3] = row[2::4]
        rgb[out + 1:out + width * 3:3] = row[1::4]
        rgb[out + 2:out + width * 3:3] = row[0::4]
    return width, height, bytes(rgb)


class PlasmaSession(UserSession):
    def __init__(self, binary=None, log_dir=None):
        sys.path.insert(0, HERE)
        from wayland_figures import account  # the account sway's checks run as
        self.user = account()
        self.dir = tempfile.mkdtemp(prefix="pg-plasma-")
        os.chmod(self.dir, 0o755)
        self.log_dir = log_dir or self.dir
        self.run_dir = os.path.join(self.dir, "run")
        self.home = os.path.join(self.dir, "home")
        self.bin = os.path.join(self.dir, "bin")
        for d in (self.run_dir, self.home, self.bin, os.path.join(self.home, ".config/pellory-garden")):
            os.makedirs(d, exist_ok=True)
        # A copy without the file capability: the kernel refuses a capable binary
        # to a process that may not gain capabilities.
        shutil.copy("/usr/bin/kwin_wayland", os.path.join(self.bin, "kwin_wayland"))
        for script in (os.path.abspath(__file__), os.path.join(HERE, "user_session.py")):
            shutil.copy(script, self.bin)
        self.binary = None
        if binary:
            self.binary = os.path.join(self.bin, "pellory-garden")
            shutil.copy(binary, self.binary)
        subprocess.run(["chown", "-R", f"{self.user.pw_uid}:{self.user.pw_gid}", self.dir], check=True)
        os.chmod(self.run_dir, 0o700)
        self.env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": self.home,
            "XDG_RUNTIME_DIR": self.run_dir,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.run_dir, "bus"),
            "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "KDE",
            "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5",
            "QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-0",
            "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
            "KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1",
            "LIBGL_ALWAYS_SOFTWARE": "1", "LANG": "C.UTF-8",
        }
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "QML2_IMPORT_PATH",
                     "QT_PLUGIN_PATH", "XDG_DATA_DIRS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        self.children = {}
        self.spawn("bus", ["dbus-daemon", "--session", "--nofork", "--address",
                           self.env["DBUS_SESSION_BUS_ADDRESS"]])
        self.wait_for(lambda: os.path.exists(os.path.join(self.run_dir, "bus")), 20, "the session bus")
        self.spawn("kwin", [os.path.join(self.bin, "kwin_wayland"), "--virtual", "--width", str(WIDTH),
                            "--height", str(HEIGHT), "--no-lockscreen", "--socket", "wayland-0"])
        self.wait_for(lambda: self.call(["qdbus", "org.kde.KWin", "/org/kde/KWin/ScreenShot2"]).returncode == 0,
                      60, "KWin")
        self.call(["dbus-update-activation-environment", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                   "QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                   "XDG_SESSION_TYPE", "LIBGL_ALWAYS_SOFTWARE"])
        self.spawn("kded", ["kded5"])

    def start_plasmashell(self):
        p = self.spawn("plasmashell", ["plasmashell", "--no-respawn"])
        self.wait_for(lambda: self.call(["qdbus", "org.kde.plasmashell", "/PlasmaShell"]).returncode == 0,
                      90, "plasmashell")
        return p

    def evaluate(self, script):
        r = self.call(["qdbus", "org.kde.plasmashell", "/PlasmaShell",
                       "org.kde.PlasmaShell.evaluateScript", script])
        return r.stdout.strip() if r.returncode == 0 else None

    def wallpaper_plugins(self):
        out = self.evaluate("print(JSON.stringify(desktops().map(function (d) { return d.wallpaperPlugin; })))")
        try:
            return json.loads(out) if out else None
        except ValueError:
            return None

    def screenshot(self, path):
        """Writes a PNG of the workspace; returns (width, height, RGB bytes)."""
        r = self.call(["/usr/bin/python3", os.path.join(self.bin, "plasma_session.py"), "shot",
                       os.path.join(self.dir, "shot.png")])
        if r.returncode != 0:
            raise SystemExit("screenshot failed: " + r.stderr[-2000:])
        shutil.copy(os.path.join(self.dir, "shot.png"), path)
        with open(os.path.join(self.dir, "shot.rgb"), "rb") as f:
            rgb = f.read()
        return WIDTH, HEIGHT, rgb

    def close(self):
        for name in reversed(list(self.children)):
            self.stop(name, 5)
        for pid in self.leftovers():
            try:
                os.kill(pid, 15)
            except OSError:
                pass
        shutil.rmtree(self.dir, ignore_errors=True)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "shot":
        width, height, rgb = capture()
        write_png(sys.argv[2], width, height, rgb)
        with open(os.path.join(os.path.dirname(sys.argv[2]), "shot.rgb"), "wb") as f:
            f.write(rgb)
        return
    raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
