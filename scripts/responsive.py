#!/usr/bin/python3
"""How soon the program's own windows paint, as a user meets them: the release
binary on first start under Xvfb (1920x1080) with openbox and a tint2 panel with a
tray, each scene drawing on whatever GL the machine has (llvmpipe here), once on
an otherwise quiet machine and once with a CPU-bound loop on every CPU it may use.

Figures, each printed beside its goal:
  tray icon   painted, from the program's start
  question    the open-at-login question painted, from the start (it is asked
              1.5 s after it)
  menu        painted, from a right-click on the tray icon (the first click and
              the worst of all)

What the screen shows is read from the X server's framebuffer (Xvfb -fbdir, a
file mapped into memory), every few milliseconds, without asking the server for
anything; clicks and keys go in through XTEST, timed when the server has them.
A screenshot tool would time itself: compressing a PNG of a dithered 1080p scene
takes it 1.5-3 s.

  bash scripts/responsive.sh                     # both placements, every scene
  python3 scripts/responsive.py --cpus 13,14     # the session on two CPUs only
  python3 scripts/responsive.py --scenes aurora,deepsea --clicks 8
  python3 scripts/responsive.py --cpus 13,14 --env LP_NUM_THREADS=7   # compare
Not part of the tests: it measures real time.
"""
import argparse
import ctypes
import json
import mmap
import os
import re
import statistics
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
from idle_cpu import private_bus, stop_all, wait_for  # noqa: E402

W, H, PANEL, PANEL_GREY = 1920, 1080, 32, 0x20
SCENES = ["lightning", "stars", "deepsea", "aurora", "mushroom", "bamboo"]
# Seconds, quiet and with every CPU busy; the question is asked 1.5 s after the
# start, so its goal is the others' on top of that.
GOALS = {"tray icon": (0.5, 1.0), "question": (2.0, 2.5), "menu": (0.5, 1.0)}
TINT2RC = ("rounded = 0\nborder_width = 0\nbackground_color = #202020 100\n"
           "border_color = #202020 100\npanel_items = S\npanel_size = 100% 32\n"
           "panel_position = bottom center horizontal\npanel_background_id = 1\n"
           "panel_layer = top\nsystray_padding = 4 4 4\nsystray_icon_size = 22\n"
           "systray_background_id = 1\n")


class Framebuffer:
    """The Xvfb screen as it stands, from the XWD file the server keeps mapped."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.map = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        h = struct.unpack(">25I", self.map[:100])
        if h[11] != 32:
            raise SystemExit("responsive: the framebuffer has %d bits a pixel" % h[11])
        self.offset, self.stride = h[0] + h[19] * 12, h[12]
        # Byte order of red, green, blue within a little-endian pixel.
        self.order = (2, 1, 0) if h[14] == 0xFF0000 else (0, 1, 2)

    def save(self, path):
        """The screen as it is now, as an XWD file (ImageMagick reads it)."""
        with open(path, "wb") as f:
            f.write(self.map[:])

    def samples(self, x0, x1, y0, y1, step_x, step_y):
        """(r, g, b) of every step_x-th pixel of every step_y-th row."""
        r, g, b = self.order
        for y in range(y0, y1, step_y):
            row = self.map[self.offset + y * self.stride + x0 * 4:
                           self.offset + y * self.stride + x1 * 4]
            yield from zip(row[r::4 * step_x], row[g::4 * step_x], row[b::4 * step_x])


def tray_icon(fb):
    """The box of the panel's pixels that are not the panel, or None."""
    xs, ys, n = [], [], 0
    for y in range(H - PANEL, H, 2):
        for i, p in enumerate(fb.samples(0, W, y, y + 1, 2, 1)):
            if abs(p[0] - PANEL_GREY) + abs(p[1] - PANEL_GREY) + abs(p[2] - PANEL_GREY) > 60:
                xs.append(2 * i)
                ys.append(y)
                n += 1
    return (min(xs), min(ys), max(xs), max(ys)) if n > 8 else None


def light_face_and_ink(samples):
    face = ink = 0
    for p in samples:
        lo, hi = min(p), max(p)
        if lo > 200 and hi - lo < 12:
            face += 1
        elif hi < 90:
            ink += 1
    return face, ink


def scene_shown(fb):
    """Whether the wallpaper has drawn: anything but black away from the panel and
    the menu."""
    lit = sum(1 for p in fb.samples(W // 4, W, 0, H // 2, 16, 16) if max(p) > 12)
    return lit > 50


def menu_painted(fb, icon):
    """Mostly the light menu face above the icon, with dark text on it; an unpainted
    menu is black or shows the scene through."""
    face, ink = light_face_and_ink(fb.samples(max(0, icon[0] - 320), min(W, icon[2] + 320),
                                              max(0, icon[1] - 420), icon[1], 3, 4))
    return face > 20000 / 12 and ink > 300 / 12


def prompt_painted(fb):
    """A large light face somewhere above the panel with dark text inside it."""
    xs, ys = [], []
    for i, p in enumerate(fb.samples(0, W, 0, H - PANEL, 8, 8)):
        lo, hi = min(p), max(p)
        if lo > 200 and hi - lo < 12:
            xs.append(8 * (i % (W // 8)))
            ys.append(8 * (i // (W // 8)))
    if len(xs) < 8000 / 64:
        return False
    _, ink = light_face_and_ink(fb.samples(min(xs), max(xs) + 1, min(ys), max(ys) + 1, 2, 2))
    return ink > 300 / 4


class Input:
    """Pointer and keys through XTEST, each call returning once the server has it."""

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.t = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        for f in (self.t.XTestFakeMotionEvent, self.t.XTestFakeButtonEvent,
                  self.t.XTestFakeKeyEvent):
            f.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        self.t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                ctypes.c_int, ctypes.c_ulong]
        self.d = self.x.XOpenDisplay(display.encode())
        if not self.d:
            raise SystemExit("responsive: cannot open " + display)

    def close(self):
        self.x.XCloseDisplay(self.d)

    def right_click(self, x, y):
        self.t.XTestFakeMotionEvent(self.d, -1, x, y, 0)
        self.x.XSync(self.d, 0)
        self.t.XTestFakeButtonEvent(self.d, 3, 1, 0)
        self.t.XTestFakeButtonEvent(self.d, 3, 0, 0)
        self.x.XSync(self.d, 0)
        return time.monotonic()

    def key(self, keysym):
        code = self.x.XKeysymToKeycode(self.d, keysym)
        self.t.XTestFakeKeyEvent(self.d, code, 1, 0)
        self.t.XTestFakeKeyEvent(self.d, code, 0, 0)
        self.x.XSync(self.d, 0)


ESCAPE = 0xFF1B


def until(check, seconds, every=0.003):
    """Seconds until check() held (time.monotonic() when it did), or None."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return time.monotonic()
        time.sleep(every)
    return None


class Session:
    """Xvfb with its framebuffer in a file, openbox, a tint2 tray and a private
    session bus, each pinned to `cpus` when given."""

    def __init__(self, args, home):
        self.args, self.home, self.procs, self.input = args, home, [], None
        try:
            self.start()
        except BaseException:
            self.close()
            raise

    def start(self):
        args, home = self.args, self.home
        self.pin = ["taskset", "-c", args.cpus] if args.cpus else []
        for attempt in range(3):  # two servers starting at once may pick one number
            self.display = self.start_server(attempt)
            if self.display:
                break
        else:
            with open(os.path.join(home, "xvfb.log")) as f:
                raise SystemExit("responsive: Xvfb did not start: " + f.read()[-500:])
        self.env = dict(os.environ, DISPLAY=self.display, HOME=home,
                        XDG_CONFIG_HOME=os.path.join(home, "config"),
                        XDG_CACHE_HOME=os.path.join(home, "cache"),
                        XDG_RUNTIME_DIR=os.path.join(home, "run"), QT_QPA_PLATFORM="xcb",
                        LANGUAGE="en", LC_ALL="C.UTF-8")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = private_bus(self.procs)
        self.fb = Framebuffer(os.path.join(home, "Xvfb_screen0"))
        self.input = Input(self.display)
        with open(os.path.join(home, "tint2rc"), "w") as f:
            f.write(TINT2RC)
        self.spawn(["openbox", "--sm-disable"])
        self.spawn(["tint2", "-c", os.path.join(home, "tint2rc")])
        panel = lambda: next(self.fb.samples(10, 11, H - 2, H - 1, 1, 1)) == (PANEL_GREY,) * 3
        if until(panel, 30) is None:
            raise SystemExit("responsive: the panel did not show")

    def start_server(self, attempt):
        """":N" once Xvfb has said its display number and made its framebuffer file;
        None when it ended first."""
        number = os.path.join(self.home, "display-%d" % attempt)
        framebuffer = os.path.join(self.home, "Xvfb_screen0")
        if os.path.exists(framebuffer):
            os.remove(framebuffer)  # left by a server that ended
        with open(number, "w") as out:
            server = subprocess.Popen(
                self.pin + ["Xvfb", "-displayfd", str(out.fileno()), "-screen", "0",
                            "%dx%dx24" % (W, H), "-fbdir", self.home, "-nolisten", "tcp"],
                pass_fds=(out.fileno(),), stdout=subprocess.DEVNULL,
                stderr=open(os.path.join(self.home, "xvfb.log"), "a"))
        self.procs.append(server)

        def said():
            with open(number) as f:
                return f.read().endswith("\n")
        wait_for(lambda: server.poll() is not None or (said() and os.path.exists(framebuffer)),
                 30, "Xvfb")
        if server.poll() is not None:
            self.procs.remove(server)
            return None
        with open(number) as f:
            return ":" + f.read().strip()

    def spawn(self, argv, log=None, env=None):
        out = open(log, "w") if log else subprocess.DEVNULL
        p = subprocess.Popen(self.pin + argv, env=env or self.env, stdout=out,
                             stderr=subprocess.STDOUT)
        self.procs.append(p)
        return p

    def close(self):
        if self.input:
            self.input.close()
        stop_all(self.procs)


def asked(home):
    try:
        with open(os.path.join(home, "config", "pellory-garden", "defaults.json")) as f:
            return json.load(f).get("askedLoginItem") is True
    except (OSError, ValueError):
        return False


def use_the_program(args, scene, busy):
    """One first start in `scene`: the tray icon, the question, then right-clicks."""
    home = tempfile.mkdtemp(prefix="pg-responsive-")
    session = Session(args, home)
    figures = {"tray icon": None, "question": None, "menu": [], "threads": "?", "drawn": []}
    try:
        config = os.path.join(home, "config", "pellory-garden")
        os.makedirs(config)
        with open(os.path.join(config, "defaults.json"), "w") as f:
            json.dump({"mode": scene}, f)
        if busy:  # the user's own work: a CPU-bound loop on every CPU the session has
            for _ in range(args.cpu_count):
                session.spawn(["sh", "-c", "while :; do :; done"])
        log = os.path.join(home, "program.log")
        started = time.monotonic()
        session.spawn([args.program], log, dict(session.env, **dict(
            kv.split("=", 1) for kv in args.env)))
        icon = None

        def found():
            nonlocal icon
            icon = tray_icon(session.fb)
            return icon is not None
        at = until(found, 30)
        figures["tray icon"] = at - started if at else None
        keep(args, session, scene, busy, "icon")
        at = until(lambda: prompt_painted(session.fb), 30, 0.01)
        figures["question"] = at - started if at else None
        keep(args, session, scene, busy, "question")
        session.input.key(ESCAPE)  # "Not Now"
        until(lambda: asked(home), 5, 0.02)
        if icon:
            figures["menu"], figures["drawn"] = clicks(args, session, icon, scene, busy)
        with open(log) as f:
            m = re.search(r"(\d+|default) rasteriser thread", f.read())
            figures["threads"] = m.group(1) if m else "not logged yet"
    finally:
        session.close()
        subprocess.run(["rm", "-rf", home])
    return figures


def keep(args, session, scene, busy, what):
    """The screen at the moment a figure was taken, for looking at later."""
    if args.shots:
        name = "%s-%s-%s-%s" % (args.label.replace(" ", "_"), scene, "busy" if busy else "quiet",
                                what)
        session.fb.save(os.path.join(session.home, "shot.xwd"))
        subprocess.run(["convert", "xwd:" + os.path.join(session.home, "shot.xwd"),
                        os.path.join(args.shots, name + ".png")])


def clicks(args, session, icon, scene, busy):
    """Right-clicks on the icon, each closed again with Escape: the first at once,
    the others once the scene is on screen (or it has had 10 s), a while apart so
    they meet it at different moments of its frames. Seconds to the painted menu
    (None: not within 10 s) and whether the scene was on screen, per click."""
    cx, cy = (icon[0] + icon[2]) // 2, (icon[1] + icon[3]) // 2
    out, drawn = [], []
    for i in range(args.clicks):
        if i == 1:
            until(lambda: scene_shown(session.fb), 10, 0.05)
        if i:
            time.sleep(args.apart + 0.37 * i % 1.0)
        drawn.append(scene_shown(session.fb))
        clicked = session.input.right_click(cx, cy)
        at = until(lambda: menu_painted(session.fb, icon), 10, 0.001)
        out.append(at - clicked if at else None)
        if i == 0:
            keep(args, session, scene, busy, "menu")
        session.input.key(ESCAPE)
        until(lambda: not menu_painted(session.fb, icon), 5, 0.01)
    return out, drawn


def load_average():
    return os.getloadavg()[0]


def verdict(seconds, goal):
    if seconds is None:
        return "none  (goal %.1f s) MISSED" % goal, False
    ok = seconds <= goal
    return "%5.2f s (goal %.1f s)%s" % (seconds, goal, "" if ok else " MISSED"), ok


def report(args, rows):
    print("\n%s: %d CPUs%s; llvmpipe rasteriser threads the program chose: %s" % (
        args.label, args.cpu_count, " (" + args.cpus + ")" if args.cpus else "",
        ", ".join(sorted({r["threads"] for r in rows}))))
    print("%-10s %-6s %8s  %-26s %-26s %-26s %s" % ("scene", "work", "load avg", "tray icon",
                                                    "question", "menu: first", "menu: worst"))
    missed = []
    for r in rows:
        i = 1 if r["busy"] else 0
        cells = []
        for name, value in (("tray icon", r["tray icon"]), ("question", r["question"]),
                            ("menu: first", r["menu"][0] if r["menu"] else None),
                            ("menu: worst", None if None in r["menu"] or not r["menu"]
                             else max(r["menu"]))):
            text, ok = verdict(value, GOALS[name.split(":")[0]][i])
            cells.append(text)
            if not ok:
                missed.append("%s %s %s" % (r["scene"], "busy" if r["busy"] else "quiet", name))
        print("%-10s %-6s %8.1f  %-26s %-26s %-26s %s" % (
            r["scene"], "busy" if r["busy"] else "quiet", r["load"], *cells))
        painted = [m for m in r["menu"] if m is not None]
        if painted:
            print("%-25s menu each click: %s (median %.3f s)%s" % (
                "", " ".join("%.3f" % m if m is not None else "none" for m in r["menu"]),
                statistics.median(painted),
                "; the scene on screen at %d of %d clicks" % (sum(r["drawn"]), len(r["drawn"]))))
    print("missed: " + ("; ".join(missed) if missed else "none, every figure met its goal"))
    return not missed


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--program", default=os.path.join(ROOT, "build/release/pellory-garden"))
    ap.add_argument("--scenes", default=",".join(SCENES))
    ap.add_argument("--cpus", default="", help="taskset list the session runs on")
    ap.add_argument("--loads", default="quiet,busy", help="quiet, busy or both")
    ap.add_argument("--clicks", type=int, default=5)
    ap.add_argument("--apart", type=float, default=1.0, help="seconds between clicks")
    ap.add_argument("--label", default="")
    ap.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                    help="for the program, e.g. LP_NUM_THREADS=7")
    ap.add_argument("--shots", default="", help="folder for the screen at each figure (PNG)")
    args = ap.parse_args()
    if not os.access(args.program, os.X_OK):
        raise SystemExit("responsive: no program at " + args.program)
    if args.cpus:
        out = subprocess.run(["taskset", "-c", args.cpus, "nproc"], capture_output=True,
                             text=True, check=True).stdout
        args.cpu_count = int(out)
    else:
        args.cpu_count = len(os.sched_getaffinity(0))
    args.label = args.label or ("pinned" if args.cpus else "all CPUs")
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    rows = []
    for scene in args.scenes.split(","):
        for busy in [name == "busy" for name in args.loads.split(",")]:
            before = load_average()
            figures = use_the_program(args, scene, busy)
            rows.append(dict(figures, scene=scene, busy=busy, load=before))
            print("responsive: %s %s measured" % (scene, "busy" if busy else "quiet"),
                  file=sys.stderr, flush=True)
    return 0 if report(args, rows) else 1


if __name__ == "__main__":
    sys.exit(main())
