#!/usr/bin/python3
"""The program on KDE Plasma 5.27 as a user runs it: kwin_wayland's virtual backend
at 1280x800 (software rendering), kded5 and plasmashell as installed, stock
configuration, the program's wallpaper plugin from the build tree, all as the
unprivileged account pg-wayland-test (scripts/plasma_session.py).

  /usr/bin/python3 scripts/plasma_smoke.py [--build build/release] [--pictures DIR]

Checks, each with a screenshot kept in DIR:
  program first     the program runs, then plasmashell starts: the aurora is the
                    wallpaper within 15 s, with a desktop icon drawn over it that
                    opens on a double-click
  plasmashell restart  plasmashell goes and comes back: the aurora again within 15 s
  fullscreen        a fullscreen window: status --json says the display is covered
                    and no frame is drawn for 30 s (the program's CPU time is printed)
  plasmashell first plasmashell runs with its own wallpaper, then the program starts:
                    the aurora within 15 s, icon over it, opening on a double-click
  stop              "Stop (normal wallpaper)": Plasma's previous wallpaper (plugin
                    and picture) is back; choosing a scene again brings the aurora
  quit              quitting puts the previous wallpaper back too
Exit status 0 when every check passed. Needs root (KWin refuses it; everything in
the session runs as the account).
"""
import argparse, json, os, shutil, subprocess, sys, time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from plasma_session import PlasmaSession, WIDTH  # noqa: E402
from wayland_figures import ticks  # noqa: E402

PLUGIN = "com.orravane.PelloryGarden"
SHOWN_WITHIN = 15
# Plasma's folder view puts the first icon at the top left.
ICON = (57, 40)


def region(rgb, x0, y0, x1, y1, step=4):
    for y in range(y0, y1, step):
        row = y * WIDTH * 3
        for x in range(x0, x1, step):
            i = row + x * 3
            yield rgb[i], rgb[i + 1], rgb[i + 2]


def shows_aurora(rgb):
    """A night scene: dark, its light green and blue rather than red, and not one flat
    colour (Plasma's own picture is a bright day sky; an empty frame is flat)."""
    px = list(region(rgb, 120, 100, WIDTH, 700, 6))
    r = sum(p[0] for p in px) / len(px)
    g = sum(p[1] for p in px) / len(px)
    b = sum(p[2] for p in px) / len(px)
    lum = [p[0] + p[1] + p[2] for p in px]
    mean = sum(lum) / len(lum)
    spread = (sum((v - mean) ** 2 for v in lum) / len(lum)) ** 0.5
    return mean / 3 < 90 and g + b > 2.4 * r + 6 and spread > 4


def shows_icon(rgb):
    """The folder icon (blue) and its label (light text) at the top left."""
    blue = sum(1 for p in region(rgb, 28, 12, 88, 66, 2) if p[2] > 170 and p[0] < 120)
    label = sum(1 for p in region(rgb, 28, 76, 88, 92, 1) if min(p) > 170)
    return blue > 150 and label > 10


def difference(a, b):
    n = 0
    total = 0
    for pa, pb in zip(region(a, 0, 100, WIDTH, 700, 8), region(b, 0, 100, WIDTH, 700, 8)):
        total += abs(pa[0] - pb[0]) + abs(pa[1] - pb[1]) + abs(pa[2] - pb[2])
        n += 3
    return total / n


class Smoke:
    def __init__(self, build, pictures):
        self.build = os.path.abspath(build)
        self.pictures = pictures
        os.makedirs(pictures, exist_ok=True)
        self.results = []

    def check(self, name, ok, detail=""):
        self.results.append((name, ok, detail))
        print(f"plasma smoke: {'ok    ' if ok else 'FAILED'} {name}{': ' + detail if detail else ''}",
              flush=True)
        return ok

    def session(self):
        s = PlasmaSession(os.path.join(self.build, "pellory-garden"), log_dir=self.pictures)
        s.env["QML2_IMPORT_PATH"] = os.path.join(s.dir, "plasma/qml")
        s.env["XDG_DATA_DIRS"] = os.path.join(s.dir, "plasma/share") + ":/usr/local/share:/usr/share"
        # The plugin starts the program by name when chosen by hand.
        s.env["PATH"] = s.bin + ":" + s.env["PATH"]
        s.env["PELLORY_GARDEN_RENDER_PRIORITY"] = "normal"
        shutil.copytree(os.path.join(self.build, "plasma"), os.path.join(s.dir, "plasma"))
        shutil.copy(os.path.join(self.build, "tests/desktop/harness/pg-plasma-probe"), s.bin)
        config = os.path.join(s.home, ".config/pellory-garden/defaults.json")
        with open(config, "w") as f:
            f.write('{"mode": "aurora", "askedLoginItem": true, "toldNoTray": true}')
        desktop = os.path.join(s.home, "Desktop")
        os.makedirs(desktop, exist_ok=True)
        self.opened = os.path.join(s.home, "opened")
        entry = os.path.join(desktop, "garden-marker.desktop")
        with open(entry, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Marker\nIcon=folder\n"
                    f"Exec=touch {self.opened}\n")
        os.chmod(entry, 0o755)
        subprocess.run(["chown", "-R", f"{s.user.pw_uid}:{s.user.pw_gid}", s.dir], check=True)
        return s

    def start_pointer(self, s):
        p = subprocess.Popen([os.path.join(s.bin, "pg-plasma-probe"), "pointer"], env=s.env,
                             preexec_fn=s.demote, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             text=True)
        s.children["pointer"] = p
        self.pointer(s, "move 640 400")
        return p

    def pointer(self, s, command):
        p = s.children["pointer"]
        p.stdin.write(command + "\n")
        p.stdin.flush()
        return p.stdout.readline().strip() == "ok"

    def program(self, s, *args, timeout=60):
        r = s.call([s.binary, *args], timeout=timeout)
        return r.stdout

    def status(self, s):
        try:
            return json.loads(self.program(s, "status", "--json"))
        except ValueError:
            return None

    def shot(self, s, name):
        _, _, rgb = s.screenshot(os.path.join(self.pictures, name + ".png"))
        return rgb

    def wait_aurora(self, s, name, seconds=SHOWN_WITHIN):
        start = time.time()
        rgb = None
        while time.time() - start < seconds:
            rgb = self.shot(s, name)
            if shows_aurora(rgb):
                return time.time() - start, rgb
            time.sleep(0.5)
        return None, rgb

    def opens_on_double_click(self, s):
        if os.path.exists(self.opened):
            os.remove(self.opened)
        self.pointer(s, f"move {ICON[0]} {ICON[1]}")
        time.sleep(0.5)
        self.pointer(s, f"click {ICON[0]} {ICON[1]} 2")
        deadline = time.time() + 10
        while time.time() < deadline:
            if os.path.exists(self.opened):
                return True
            time.sleep(0.2)
        return False

    def scene_with_icon(self, s, label):
        seconds, rgb = self.wait_aurora(s, label)
        self.check(f"{label}: the aurora is the wallpaper within {SHOWN_WITHIN} s", seconds is not None,
                   f"{seconds:.1f} s" if seconds is not None else f"see {label}.png")
        if seconds is None:
            return
        # The icon is drawn once plasmashell's folder view has read the folder.
        deadline = time.time() + 10
        while not shows_icon(rgb) and time.time() < deadline:
            time.sleep(0.5)
            rgb = self.shot(s, label)
        self.check(f"{label}: a desktop icon is drawn over it", shows_icon(rgb) and shows_aurora(rgb))
        self.check(f"{label}: the icon opens on a double-click", self.opens_on_double_click(s))
        st = self.status(s)
        display = (st or {}).get("displays", [{}])[0]
        self.check(f"{label}: status --json says the display is shown",
                   display.get("visible") is True and display.get("occluded") is False,
                   json.dumps({k: display.get(k) for k in ("visible", "occluded", "framesShown")}))

    def program_first(self):
        s = self.session()
        try:
            self.start_pointer(s)
            s.spawn("program", [s.binary])
            time.sleep(3)
            st = self.status(s)
            display = (st or {}).get("displays", [{}])[0]
            self.check("program first: without plasmashell the display counts as covered",
                       display.get("occluded") is True, json.dumps(display.get("occluded")))
            s.start_plasmashell()
            self.scene_with_icon(s, "program-first")
            self.check("program first: Plasma's wallpaper plugin is the chosen one",
                       s.wallpaper_plugins() == [PLUGIN], json.dumps(s.wallpaper_plugins()))

            s.stop("plasmashell")
            s.start_plasmashell()
            seconds, _ = self.wait_aurora(s, "plasmashell-restart")
            self.check(f"plasmashell restart: the aurora again within {SHOWN_WITHIN} s",
                       seconds is not None, f"{seconds:.1f} s" if seconds is not None else "")
            self.fullscreen(s)
        finally:
            s.close()

    def fullscreen(self, s):
        s.spawn("fullscreen", [os.path.join(s.bin, "pg-plasma-probe"), "fullscreen"],
                env={"QT_QPA_PLATFORM": "wayland"})
        deadline = time.time() + 20
        display = {}
        while time.time() < deadline:
            display = (self.status(s) or {}).get("displays", [{}])[0]
            if display.get("occluded"):
                break
            time.sleep(0.5)
        self.shot(s, "fullscreen")
        self.check("fullscreen: status --json says the display is covered",
                   display.get("occluded") is True, json.dumps(display.get("occluded")))
        time.sleep(2)  # the frame in flight lands
        program = s.children["program"]
        before = (self.status(s) or {}).get("displays", [{}])[0].get("framesShown")
        ticks0 = ticks(program.pid)
        time.sleep(30)
        ticks1 = ticks(program.pid)
        after = (self.status(s) or {}).get("displays", [{}])[0].get("framesShown")
        hz = os.sysconf("SC_CLK_TCK")
        self.check("fullscreen: no frame drawn in 30 s", before is not None and before == after,
                   f"frames {before} -> {after}, CPU {(ticks1 - ticks0) / hz:.2f} s in 30 s")
        s.stop("fullscreen")
        seconds, _ = self.wait_aurora(s, "fullscreen-closed")
        self.check("fullscreen closed: the aurora again", seconds is not None)

    def plasmashell_first(self):
        s = self.session()
        try:
            self.start_pointer(s)
            s.start_plasmashell()
            time.sleep(5)
            before_plugins = s.wallpaper_plugins()
            plasma_own = self.shot(s, "plasma-own-wallpaper")
            s.spawn("program", [s.binary])
            self.scene_with_icon(s, "plasmashell-first")

            self.program(s, "mode", "off")
            deadline = time.time() + 15
            plugins = None
            while time.time() < deadline:
                plugins = s.wallpaper_plugins()
                if plugins == before_plugins:
                    break
                time.sleep(0.5)
            time.sleep(2)
            rgb = self.shot(s, "stop")
            self.check("stop: Plasma's previous wallpaper plugin is back", plugins == before_plugins,
                       f"{plugins} (before {before_plugins})")
            self.check("stop: its picture is back", difference(rgb, plasma_own) < 12,
                       f"mean difference {difference(rgb, plasma_own):.1f} per channel")

            self.program(s, "mode", "aurora")
            seconds, _ = self.wait_aurora(s, "stop-then-aurora")
            self.check("aurora chosen again: the plugin is back with the scene", seconds is not None)

            self.program(s, "quit")
            try:
                s.children["program"].wait(20)
            except subprocess.TimeoutExpired:
                pass
            plugins = s.wallpaper_plugins()
            self.check("quit: Plasma's previous wallpaper plugin is back", plugins == before_plugins,
                       f"{plugins}")
            self.shot(s, "quit")
        finally:
            s.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build/release")
    ap.add_argument("--pictures", default="build/plasma-smoke")
    args = ap.parse_args()
    if os.getuid() != 0:
        raise SystemExit("run as root: KWin, plasmashell and the program run as an account of their own")
    for need in ("pellory-garden", "tests/desktop/harness/pg-plasma-probe", "plasma/qml"):
        if not os.path.exists(os.path.join(args.build, need)):
            raise SystemExit(f"plasma smoke: {args.build}/{need} is missing (build the program, "
                             "pg_plasma_wallpaper and pg-plasma-probe there)")
    smoke = Smoke(args.build, os.path.abspath(args.pictures))
    smoke.program_first()
    smoke.plasmashell_first()
    failed = [r for r in smoke.results if not r[1]]
    print(f"plasma smoke: {len(smoke.results) - len(failed)} of {len(smoke.results)} checks passed; "
          f"pictures in {smoke.pictures}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
