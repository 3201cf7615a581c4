#!/usr/bin/python3
"""The program on GNOME Shell 43 with its shell extension, as a user runs it:
gnome-shell headless with one virtual monitor of 1280x800 (two for the two-monitor
check, Xwayland only for the last; llvmpipe), stock settings, the extension from the
source tree, all as the unprivileged account pg-wayland-test (scripts/gnome_session.py).

  /usr/bin/python3 scripts/gnome_smoke.py [--build build/release] [--pictures DIR]

Checks, each with a screenshot kept in DIR:
  desktop      the aurora behind a native window and under the top bar within 15 s
               of the shell's start; a right-click on it opens GNOME's background
               menu; the program's windows are in no window list; its window has
               the monitor's whole size (the scene drawn 1:1), the top bar shown
  overview     the aurora in the overview's workspace, playing; the app grid pauses it
  menu         the top-bar indicator opened with a click (mutter's RemoteDesktop),
               "Starry sky" clicked: the program shows the starry sky
  fullscreen   a native fullscreen window: the screen counts as covered and the
               program uses at most 6 CPU ticks in 30 s; closed, the scene again
  blanked, locked  the monitor off and the lock screen pause it too
  disable      the extension disabled: no window, background clone, indicator,
               bus name or process of ours is left
  enable       enabled again without restarting the shell, while the program runs on
               its own: that run quits, the extension's shows the scene
  hand-over    Quit leaves the program stopped; started by hand it hands over to
               the extension (Launch), which shows the scene again
  shell restart  gnome-shell ended and started again: the scene again
  two monitors  a session of its own with two monitors side by side: each
               program window on the monitor its title names with that monitor's
               whole rectangle (the top bar's strip too, the top bar still shown),
               each monitor's background a clone of its own window, the aurora on
               both monitors, and each screen reporting itself shown,
               not occluded and drawing
  xwayland     a session of its own with Xwayland, the extension installed but not
               enabled, the program started plainly on a first run: it runs on X11
               through Xwayland, the aurora shows and the screen says so, and the
               no-tray notice in GNOME's message tray names the command that turns
               the extension on; the wallpaper is a desktop window at the bottom, under
               the native window and the top bar. Recorded, not checked (a known limit
               of this path): its CPU ticks in 30 s under a native fullscreen window
Exit status 0 when every check passed. Needs root (mutter refuses it; everything in
the session runs as the account).
"""
import argparse, json, os, subprocess, sys, time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from gnome_session import GnomeSession, HEIGHT, WIDTH  # noqa: E402
from wayland_figures import ticks  # noqa: E402
from plasma_smoke import region as pixels  # noqa: E402  (the same 1280-wide pictures)

UUID = "pellory-garden@orravane.com"
EXTENSION = os.path.join(ROOT, "data/gnome-shell", UUID)
SHOWN_WITHIN = 15
FULLSCREEN_TICKS = 6
TITLE_PREFIX = "Pellory Garden wallpaper "
BTN_RIGHT = 0x111
# The test window (640x400) sits in the middle of the work area: the right-hand
# strip below the top bar is background.
BACKGROUND = (1000, 60, WIDTH, 760)
TOP_BAR = (0, 0, WIDTH, 28)

# Every actor of the extension's making that could outlive it, by what it is.
LEFTOVERS_JS = """(() => {
  const Meta = imports.gi.Meta, Clutter = imports.gi.Clutter;
  let clones = 0;
  const count = a => (a instanceof Clutter.Clone ? 1 : 0) + a.get_children().reduce((n, c) => n + count(c), 0);
  const walk = a => {
    if (a instanceof Meta.BackgroundActor)
      clones += count(a);
    else
      a.get_children().forEach(walk);
  };
  walk(global.stage);
  return JSON.stringify({clones, indicator: !!Main.panel.statusArea['pellory-garden'],
    windows: global.get_window_actors().filter(w => (w.meta_window.get_title() || '')
      .startsWith('%s')).length});
})()""" % TITLE_PREFIX


# Our windows' frames by connector, the top bar's visibility, each monitor's
# "in fullscreen" (which would hide the top bar there) and, for each desktop
# background actor, its monitor and whose windows its clones show.
PLACED_JS = """JSON.stringify({
  frames: Object.fromEntries(global.get_window_actors().map(a => a.meta_window)
    .filter(w => (w.get_title() || '').startsWith('%s'))
    .map(w => [w.get_title().slice(%d), w.get_frame_rect()]).map(([c, r]) => [c, [r.x, r.y, r.width, r.height]])),
  panel: Main.layoutManager.panelBox.visible,
  fullscreen: [...Array(global.display.get_n_monitors()).keys()].map(i => global.display.get_monitor_in_fullscreen(i)),
  clones: Main.layoutManager._bgManagers.map(m => [m.backgroundActor.monitor, m.backgroundActor.get_children()
    .filter(c => c.clone).map(c => c.clone.source.meta_window.get_title().slice(%d))]),
})""" % (TITLE_PREFIX, len(TITLE_PREFIX), len(TITLE_PREFIX))


# The overview's workspace background on the primary monitor (the biggest shown):
# what is seen of it, where its clipping bin and the background actor inside it
# overlap, and, for a failure's detail, the boxes of the layers down to our clone.
WORKSPACE_JS = """(() => {
  const found = [];
  const walk = a => {
    if (a instanceof imports.gi.Shell.WorkspaceBackground && a.mapped && a.monitor_index === Main.layoutManager.primaryIndex)
      found.push(a);
    a.get_children().forEach(walk);
  };
  walk(global.stage);
  const box = a => { const [x, y] = a.get_transformed_position(); const [w, h] = a.get_transformed_size();
    return [x, y, w, h]; };
  const size = a => box(a)[2] * box(a)[3];
  const ws = found.sort((a, b) => size(b) - size(a))[0];
  if (!ws) return 'null';
  const bin = ws.get_first_child();
  const group = bin.get_first_child();
  const actor = group.get_children().find(c => c instanceof Meta.BackgroundActor);
  const frame = actor && actor.get_children().find(c => c.clone);
  const layers = {bin: box(bin), group: box(group), actor: actor && box(actor),
    frame: frame && box(frame), clone: frame && box(frame.clone)};
  if (!actor) return 'null';
  const [a, b] = [layers.bin, layers.actor];
  const x = Math.max(a[0], b[0]), y = Math.max(a[1], b[1]);
  const seen = [x, y, Math.min(a[0] + a[2], b[0] + b[2]) - x, Math.min(a[1] + a[3], b[1] + b[3]) - y];
  return JSON.stringify(RESULT);
})()"""


# Every window actor bottom to top: its title, type, layer (7: mutter's override-redirect
# layer) and whether it shows, and whether the shell counts the monitor as in
# fullscreen (which hides the top bar).
STACKING_JS = """JSON.stringify({windows: global.get_window_actors().map(a => [a.meta_window.get_title(),
  a.meta_window.get_window_type(), a.meta_window.get_layer(), a.visible, a.get_opacity()]),
  fullscreen: global.display.get_monitor_in_fullscreen(0), panel: Main.layoutManager.panelBox.visible})"""


def monitor_picture(rgb, index, monitors):
    """One monitor's part of a picture of monitors side by side, WIDTH wide."""
    row = WIDTH * 3
    return b"".join(rgb[(y * monitors + index) * row:(y * monitors + index + 1) * row] for y in range(HEIGHT))


def region(rgb, box, step=4):
    return pixels(rgb, *box, step)


def colours(rgb, box):
    """Mean red, green, blue and the spread of the brightness over box."""
    px = list(region(rgb, box, 5))
    r = sum(p[0] for p in px) / len(px)
    g = sum(p[1] for p in px) / len(px)
    b = sum(p[2] for p in px) / len(px)
    lum = [p[0] + p[1] + p[2] for p in px]
    mean = sum(lum) / len(lum)
    spread = (sum((v - mean) ** 2 for v in lum) / len(lum)) ** 0.5
    return r, g, b, spread


def shows_aurora(rgb, box=BACKGROUND):
    """A night scene lit green: dark, green well above red, not one flat colour
    (GNOME's own picture is a bright blue; an empty clone is flat black)."""
    r, g, b, spread = colours(rgb, box)
    return (r + g + b) / 3 < 110 and g > 1.4 * r + 8 and spread > 4


def lit_green(rgb, box):
    """The aurora blurred (as behind the lock screen): dark, green above red."""
    r, g, b, _ = colours(rgb, box)
    return (r + g + b) / 3 < 110 and g > 1.4 * r + 8


def bottom_rows(workspace, count=14):
    """The boxes of the last rows of a workspace ([x, y, width, height] on the stage),
    one row each, over its left and right sides beside the scaled window."""
    x, y, w, h = workspace
    left, right = int(x) + 6, int(x + w) - 6
    bottom = int(y + h) - 1
    side = int(w * 0.2)
    return [(x0, r, x1, r + 1) for r in range(bottom - count + 1, bottom + 1)
            for x0, x1 in ((left, left + side), (right - side, right))]


def blue_rows(rgb, rows):
    """The rows (y) whose mean is GNOME's own bright-blue picture."""
    found = []
    for row in rows:
        r, g, b, _ = colours(rgb, row)
        if b > 150 and b > r + 60:
            found.append(row[1])
    return sorted(set(found))


def shows_stars(rgb, box=BACKGROUND):
    """A night sky with points of light: dark, no green cast, not flat, and white
    points in it (counted on both sides of a window in the middle)."""
    r, g, b, spread = colours(rgb, box)
    bright = sum(1 for side in (box, (0, 60, 300, 680)) for p in region(rgb, side, 1) if min(p) > 110)
    return (r + g + b) / 3 < 80 and g < 1.3 * r + 12 and spread > 2 and bright >= 5


def shows_window(rgb, frame):
    """The orange test window inside its frame (x, y, width, height, as the shell
    says), its title bar left out."""
    x, y, w, h = frame
    px = list(region(rgb, (x + 20, y + 60, x + w - 20, y + h - 20), 8))
    return bool(px) and all(p[0] > 200 and 110 < p[1] < 180 and p[2] < 80 for p in px)


def dark_top_bar(rgb):
    r, g, b, _ = colours(rgb, TOP_BAR)
    return r + g + b < 60


class Smoke:
    def __init__(self, build, pictures):
        self.build = os.path.abspath(build)
        self.pictures = pictures
        os.makedirs(pictures, exist_ok=True)
        self.results = []
        self.figures = {}

    def check(self, name, ok, detail=""):
        self.results.append((name, ok, detail))
        print(f"gnome smoke: {'ok    ' if ok else 'FAILED'} {name}{': ' + detail if detail else ''}",
              flush=True)
        return ok

    def shot(self, s, name):
        _, _, rgb = s.screenshot(os.path.join(self.pictures, name + ".png"))
        return rgb

    def wait_picture(self, s, name, test, seconds=SHOWN_WITHIN):
        """Seconds until test(picture) holds (None if it did not within seconds);
        the last picture is kept as name.png."""
        start = time.time()
        while True:
            rgb = self.shot(s, name)
            if test(rgb):
                return time.time() - start, rgb
            if time.time() - start > seconds:
                return None, rgb
            time.sleep(0.5)

    def program_pids(self, s):
        found = []
        for pid in s.leftovers():
            try:
                if os.readlink(f"/proc/{pid}/exe") == s.binary:
                    found.append(pid)
            except OSError:
                pass
        return found

    def status(self, s):
        r = s.call([s.binary, "status", "--json"], timeout=20)
        try:
            return json.loads(r.stdout)
        except ValueError:
            return None

    def display(self, s):
        return ((self.status(s) or {}).get("displays") or [{}])[0]

    def wait_display(self, s, test, seconds=20):
        deadline = time.time() + seconds
        display = {}
        while time.time() < deadline:
            display = self.display(s)
            if test(display):
                return display
            time.sleep(0.5)
        return display

    def session(self):
        s = GnomeSession(os.path.join(self.build, "pellory-garden"), log_dir=self.pictures,
                         extensions=[EXTENSION], enabled=[UUID])
        self.started = s.shell_started
        return s

    def desktop(self, s):
        s.client("window", "window")
        frame = lambda: self.native_frame(s)
        s.wait_for(lambda: frame() is not None, 20, "the native window")
        self.frame = frame
        seconds, rgb = self.wait_picture(
            s, "desktop", lambda p: shows_aurora(p) and shows_window(p, frame()) and dark_top_bar(p),
            SHOWN_WITHIN + 20)
        since_start = time.time() - self.started
        self.figures["desktop"] = since_start
        self.check("desktop: the aurora behind a native window, under the top bar, "
                   f"within {SHOWN_WITHIN} s of the shell's start",
                   seconds is not None and since_start <= SHOWN_WITHIN,
                   f"{since_start:.1f} s" if seconds is not None else f"colours {colours(rgb, BACKGROUND)}")
        # A right-click on the desktop reaches GNOME's background: its menu opens.
        s.click(1100, 700, BTN_RIGHT)
        menu = "Main.layoutManager._bgManagers[0].backgroundActor._backgroundMenu"
        deadline = time.time() + 10
        while time.time() < deadline and s.eval(f"{menu}.isOpen") != "true":
            time.sleep(0.2)
        opened = s.eval(f"{menu}.isOpen") == "true"
        self.shot(s, "background-menu")
        s.eval(f"{menu}.close()")
        self.check("desktop: a right-click on the scene opens GNOME's background menu", opened)
        found = s.eval_json(PLACED_JS) or {}
        self.check("desktop: the program's window has the monitor's whole rectangle, the top bar shown",
                   found.get("frames") == {"Meta-0": [0, 0, WIDTH, HEIGHT]} and found.get("panel") is True
                   and found.get("fullscreen") == [False], json.dumps(found))
        windows = s.windows()
        ours = [w for w in windows if (w["title"] or "").startswith(TITLE_PREFIX)]
        # What the window switcher (alt-tab) lists.
        tab = s.eval_json("JSON.stringify(imports.ui.altTab.getWindows(null).map(w => w.get_title()))") or []
        native = [w for w in windows if w["title"] == "window"]
        self.check("desktop: the program's window is native Wayland, out of the window list and alt-tab",
                   len(ours) == 1 and ours[0]["clientType"] == 0 and ours[0]["skipTaskbar"]
                   and not any(t.startswith(TITLE_PREFIX) for t in tab) and "window" in tab
                   and native and native[0]["clientType"] == 0,
                   json.dumps({"ours": ours, "altTab": tab}))

    def overview(self, s):
        s.eval("Main.overview.show()")
        s.wait_for(lambda: s.eval("Main.overview.visible && !Main.overview.animationInProgress") == "true",
                   20, "the overview")
        # The workspace's left part, beside the scaled window.
        box = (60, 160, 300, 620)
        # And its last rows, where it really ends on the stage, with no band of GNOME's
        # picture (bright blue) under the scene: each row on its own, as a band a few
        # rows high is lost in a mean over more.
        workspace = self.workspace_box(s)
        rows = bottom_rows(workspace) if workspace else []
        seconds, rgb = self.wait_picture(
            s, "overview", lambda p: shows_aurora(p, box) and bool(rows) and not blue_rows(p, rows), 10)
        self.check("overview: the aurora in the workspace, to its bottom edge", seconds is not None,
                   f"colours {colours(rgb, box)}, workspace {workspace}, blue rows {blue_rows(rgb, rows)}, "
                   f"actors {json.dumps(s.eval_json(WORKSPACE_JS.replace('RESULT', 'layers')))}")
        playing = self.display(s).get("occluded")
        # The app grid over the background pauses it: opened as a user does, with the
        # dash's button.
        button = self.actor_box(s, "Main.overview.dash.showAppsButton")
        s.click(int(button[0] + button[2] / 2), int(button[1] + button[3] / 2))
        grid = self.wait_display(s, lambda d: d.get("occluded") is True)
        self.shot(s, "app-grid")
        self.check("overview: the scene plays in the window picker and pauses under the app grid",
                   playing is False and grid.get("occluded") is True,
                   f"occluded {playing}, then {grid.get('occluded')}")
        s.eval("Main.overview.hide()")
        s.wait_for(lambda: s.eval("Main.overview.visible") == "false", 20, "the overview to close")

    def workspace_box(self, s):
        """[x, y, width, height] of the seen part of the overview's workspace."""
        return self.laid_out(s, WORKSPACE_JS.replace("RESULT", "seen"))

    def actor_box(self, s, script, seconds=5):
        """[x, y, width, height] of an actor on the stage, from a script naming it,
        once it is laid out; None if it is not within seconds."""
        return self.laid_out(s, f"(() => {{ const a = {script}; if (!a) return 'null';"
                             "const [x, y] = a.get_transformed_position();"
                             "const [w, h] = a.get_transformed_size();"
                             "return JSON.stringify([x, y, w, h]); })()", seconds)

    def laid_out(self, s, script, seconds=5):
        """The [x, y, width, height] a script returns, once it is a box that is not
        empty; None if it is not within seconds."""
        deadline = time.time() + seconds
        while True:
            box = s.eval_json(script)
            if box and all(isinstance(v, (int, float)) for v in box) and box[2] > 0 and box[3] > 0:
                return box
            if time.time() > deadline:
                return None
            time.sleep(0.2)

    def menu(self, s):
        indicator = "Main.panel.statusArea['pellory-garden']"
        box = self.actor_box(s, indicator)
        if not self.check("menu: the indicator is in the top bar", box is not None, json.dumps(box)):
            return
        starry = (f"{indicator}.menu._getMenuItems().find(i => i.label && i.label.text === 'Starry sky')")
        # A click now and then goes by unseen (the menu does not open, or closes
        # without choosing); the user would click again, and so does the check.
        tries, mode, seconds, rgb = 0, None, None, None
        while tries < 3 and mode != "stars":
            tries += 1
            s.eval(f"{indicator}.menu.close()")
            s.click(int(box[0] + box[2] / 2), int(box[1] + box[3] / 2))
            deadline = time.time() + 5
            while time.time() < deadline and s.eval(f"{indicator}.menu.isOpen && !!{starry}") != "true":
                time.sleep(0.2)
            self.shot(s, "menu-open")
            item = self.actor_box(s, starry)
            if item is None:
                continue
            s.click(int(item[0] + item[2] / 2), int(item[1] + item[3] / 2))
            seconds, rgb = self.wait_picture(
                s, "menu-stars", lambda p: shows_stars(p) and shows_window(p, self.frame()), 5)
            mode = (self.status(s) or {}).get("mode")
        self.check("menu: clicking \"Starry sky\" in the top-bar menu shows the starry sky, "
                   "the window still over it",
                   seconds is not None and mode == "stars",
                   f"mode {mode}, {tries} click(s) on the indicator" if seconds is not None
                   else f"mode {mode}, colours {colours(rgb, BACKGROUND) if rgb else None}")
        # Back to the aurora for the rest.
        s.call([s.binary, "mode", "aurora"])

    def fullscreen(self, s):
        s.stop("window")
        s.client("fullscreen", "fullscreen")
        display = self.wait_display(s, lambda d: d.get("occluded") is True)
        self.shot(s, "fullscreen")
        self.check("fullscreen: status --json says the display is covered",
                   display.get("occluded") is True, json.dumps(display))
        time.sleep(2)  # the frame in flight lands
        pids = self.program_pids(s)
        before = self.display(s).get("framesShown")
        ticks0 = ticks(pids[0])
        time.sleep(30)
        used = ticks(pids[0]) - ticks0
        after = self.display(s).get("framesShown")
        self.figures["fullscreen ticks"] = used
        self.check(f"fullscreen: at most {FULLSCREEN_TICKS} CPU ticks in 30 s, no frame shown",
                   used <= FULLSCREEN_TICKS and before is not None and before == after,
                   f"{used} ticks (of {os.sysconf('SC_CLK_TCK')} a second), frames {before} -> {after}")
        s.stop("fullscreen")
        seconds, _ = self.wait_picture(s, "fullscreen-closed", shows_aurora)
        self.check("fullscreen closed: the aurora again", seconds is not None)

    def blanked_and_locked(self, s):
        r = s.call(["gdbus", "call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig",
                    "--object-path", "/org/gnome/Mutter/DisplayConfig", "--method",
                    "org.freedesktop.DBus.Properties.Set", "org.gnome.Mutter.DisplayConfig",
                    "PowerSaveMode", "<3>"])
        mode = s.call(["gdbus", "call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig",
                       "--object-path", "/org/gnome/Mutter/DisplayConfig", "--method",
                       "org.freedesktop.DBus.Properties.Get", "org.gnome.Mutter.DisplayConfig",
                       "PowerSaveMode"]).stdout.strip()
        if mode == "(<3>,)":
            display = self.wait_display(s, lambda d: d.get("occluded") is True)
            self.check("blanked: the monitor off pauses the screen", display.get("occluded") is True,
                       json.dumps(display.get("occluded")))
        else:
            print(f"gnome smoke: blanked not checked: the virtual monitor stays on "
                  f"(power save mode {mode}; {r.stderr.strip()[:200]})", flush=True)
        s.call(["gdbus", "call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig",
                "--object-path", "/org/gnome/Mutter/DisplayConfig", "--method",
                "org.freedesktop.DBus.Properties.Set", "org.gnome.Mutter.DisplayConfig",
                "PowerSaveMode", "<0>"])
        if not self.check("locked: the screen locks", s.lock()):
            return
        display = self.wait_display(s, lambda d: d.get("occluded") is True)
        self.shot(s, "locked")
        self.check("locked: the lock screen pauses the screen, the indicator is gone",
                   display.get("occluded") is True
                   and s.eval("!!Main.panel.statusArea['pellory-garden']") == "false",
                   json.dumps(display.get("occluded")))
        # Locking blanks the screen at once; the pointer moving shows the lock
        # screen, the scene blurred behind its clock.
        s.click(640, 500, 0)
        seconds, rgb = self.wait_picture(s, "lock-screen", lambda p: lit_green(p, (0, 0, WIDTH, 600)), 10)
        self.check("locked: the scene behind the lock screen", seconds is not None,
                   f"colours {colours(rgb, (0, 0, WIDTH, 600))}")
        s.unlock()
        display = self.wait_display(s, lambda d: d.get("occluded") is False)
        seconds, _ = self.wait_picture(s, "unlocked", shows_aurora)
        self.check("unlocked: the aurora again, the indicator back",
                   seconds is not None and display.get("occluded") is False
                   and s.eval("!!Main.panel.statusArea['pellory-garden']") == "true")

    def handover_owned(self, s):
        r = s.call(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                    "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                    "com.orravane.PelloryGarden.ShellExtension"])
        return "true" in r.stdout

    def disable_enable(self, s):
        old = self.program_pids(s)
        # What the count below finds while the extension runs: one clone per background
        # actor of the monitor (the desktop's and the overview's workspace), the indicator.
        before = s.eval_json(LEFTOVERS_JS) or {}
        s.set_extension(UUID, False)
        deadline = time.time() + 15
        while time.time() < deadline and self.program_pids(s):
            time.sleep(0.3)
        left = s.eval_json(LEFTOVERS_JS) or {}
        pids = self.program_pids(s)
        self.shot(s, "disabled")
        self.check("disable: no window, background clone, indicator, bus name or process of ours left",
                   before.get("clones", 0) >= 1 and before.get("indicator") is True
                   and before.get("windows") == 1
                   and left == {"clones": 0, "indicator": False, "windows": 0} and not pids
                   and not self.handover_owned(s) and s.extension_state(UUID) != 1,
                   json.dumps({"before": before, "after": left, "processes": pids, "were": old}))
        # A run of the program's own, as one started before the extension was on: asked
        # to quit when the extension comes, and replaced by the extension's.
        own = s.spawn("own-run", [s.binary], env={"PELLORY_GARDEN_BACKEND": "gnome-shell"})
        s.wait_for(lambda: s.call([s.binary, "status"]).returncode == 0, 30, "the program's own run")
        s.set_extension(UUID, True)
        seconds, rgb = self.wait_picture(s, "enabled", shows_aurora)
        try:
            own_status = own.wait(15)
        except subprocess.TimeoutExpired:
            own_status = None
        s.children.pop("own-run", None)
        pids = self.program_pids(s)
        self.check("enable: the aurora again without restarting the shell, the program's own run "
                   "replaced by the extension's",
                   seconds is not None and self.handover_owned(s) and own_status == 0
                   and len(pids) == 1 and own.pid not in pids,
                   (f"{seconds:.1f} s" if seconds is not None else f"colours {colours(rgb, BACKGROUND)}")
                   + f", own run ended with {own_status}, program {pids}")

    def handover(self, s):
        """Quit in the menu leaves the program stopped; starting it as the menu entry
        does hands over to the extension, which shows the scene again."""
        s.call([s.binary, "quit"])
        deadline = time.time() + 15
        while time.time() < deadline and self.program_pids(s):
            time.sleep(0.3)
        time.sleep(3)  # what a restart after a crash would take
        stopped = not self.program_pids(s)
        r = s.call([s.binary], timeout=30)
        seconds, rgb = self.wait_picture(s, "handed-over", shows_aurora)
        self.check("hand-over: Quit leaves it stopped; a start by hand asks the extension and exits 0, "
                   "the scene again",
                   stopped and r.returncode == 0 and seconds is not None and len(self.program_pids(s)) == 1,
                   f"stopped {stopped}, exit {r.returncode}: {r.stdout.strip()[-200:]} {r.stderr.strip()[-300:]}")

    def shell_restart(self, s):
        old = self.program_pids(s)
        s.stop_shell()
        deadline = time.time() + 15
        while time.time() < deadline and any(p in self.program_pids(s) for p in old):
            time.sleep(0.3)
        gone = not any(p in self.program_pids(s) for p in old)
        self.check("shell restart: the program ends with the shell", gone, f"before {old}")
        start = time.time()
        s.start_shell()
        seconds, rgb = self.wait_picture(s, "shell-restarted", shows_aurora, SHOWN_WITHIN + 10)
        total = time.time() - start
        self.figures["shell restart"] = total
        self.check("shell restart: the aurora again", seconds is not None,
                   f"{total:.1f} s after the new shell started" if seconds is not None
                   else f"colours {colours(rgb, BACKGROUND)}")

    def two_monitors(self):
        s = GnomeSession(os.path.join(self.build, "pellory-garden"), log_dir=self.pictures,
                         extensions=[EXTENSION], enabled=[UUID], monitors=2)
        try:
            placed = lambda: s.eval_json(PLACED_JS) or {}
            expected = {f"Meta-{i}": [i * WIDTH, 0, WIDTH, HEIGHT] for i in range(2)}
            deadline = time.time() + SHOWN_WITHIN + 10
            while time.time() < deadline and placed().get("frames") != expected:
                time.sleep(0.5)
            found = placed()
            self.check("two monitors: each wallpaper window has its own monitor's whole rectangle, "
                       "the top bar shown, each monitor's background a clone of its own window",
                       found.get("frames") == expected and found.get("panel") is True
                       and found.get("fullscreen") == [False, False]
                       and sorted(found.get("clones", [])) == [[i, [f"Meta-{i}"]] for i in range(2)],
                       json.dumps(found))
            seconds, rgb = self.wait_picture(
                s, "two-monitors", lambda p: all(shows_aurora(monitor_picture(p, i, 2)) for i in range(2)))
            self.check("two monitors: the aurora on both", seconds is not None,
                       json.dumps([colours(monitor_picture(rgb, i, 2), BACKGROUND) for i in range(2)]))
            drawn = lambda: {d.get("screen"): d.get("framesShown", 0)
                             for d in (self.status(s) or {}).get("displays", [])
                             if d.get("visible") and d.get("occluded") is False}
            before = drawn()
            time.sleep(2)
            after = drawn()
            self.check("two monitors: both screens report themselves shown and drawing",
                       set(after) == set(expected) and all(after[c] > before.get(c, 0) for c in after),
                       json.dumps({"before": before, "after": after}))
        finally:
            s.close()
            left = s.leftovers()
            self.check("two monitors: no process of the session left", not left, json.dumps(left))

    def run(self):
        s = self.session()
        try:
            self.desktop(s)
            self.overview(s)
            self.menu(s)
            self.fullscreen(s)
            self.blanked_and_locked(s)
            self.disable_enable(s)
            self.handover(s)
            self.shell_restart(s)
        finally:
            s.close()
            left = s.leftovers()
            self.check("teardown: no process of the session left", not left, json.dumps(left))
        self.two_monitors()
        self.xwayland()

    def xwayland(self):
        """GNOME without the extension: the shell with Xwayland, the extension installed
        but not enabled, and the program started as a user does, on its first run."""
        s = GnomeSession(os.path.join(self.build, "pellory-garden"), log_dir=self.pictures,
                         extensions=[EXTENSION], xwayland=True)
        try:
            self.xwayland_checks(s)
        finally:
            s.close()
            left = s.leftovers()
            self.check("xwayland: no process of the session left", not left, json.dumps(left))

    def xwayland_checks(self, s):
        x_display = s.eval_json("JSON.stringify(imports.gi.GLib.getenv('DISPLAY'))")
        # The shell's Xwayland asks for the cookie it wrote, as a session's children get it.
        x_auth = s.eval_json("JSON.stringify(imports.gi.GLib.getenv('XAUTHORITY'))")
        if not self.check("xwayland: the shell serves an X11 display", bool(x_display), str(x_display)):
            return
        # A first run: the no-tray notice not told yet.
        with open(os.path.join(s.home, ".config/pellory-garden/defaults.json"), "w") as f:
            f.write('{"mode": "aurora", "askedLoginItem": true}')
        s.chown()
        s.client("window", "window")
        s.wait_for(lambda: self.native_frame(s) is not None, 20, "the native window")
        # Its log is read below: not a line of an earlier run's.
        if os.path.exists(os.path.join(self.pictures, "xwayland-program.log")):
            os.remove(os.path.join(self.pictures, "xwayland-program.log"))
        s.spawn("xwayland-program", [s.binary], env={"DISPLAY": x_display, "XAUTHORITY": x_auth or ""})
        s.wait_for(lambda: s.call([s.binary, "status"]).returncode == 0, 30, "the program")
        ours = lambda: [w for w in s.windows() if (w["title"] or "").startswith("Pellory Garden")]
        s.wait_for(lambda: ours(), 20, "the program's window")
        with open(os.path.join(self.pictures, "xwayland-program.log"), errors="replace") as f:
            log = f.read()
        chose = [line for line in log.splitlines() if "desktop: " in line]
        self.check("xwayland: the program chose X11 through Xwayland, its window an X11 client of the shell",
                   any("X11 through DISPLAY" in line for line in chose)
                   and all(w["clientType"] == 1 for w in ours()),
                   json.dumps({"log": chose, "windows": ours()}))
        seconds, rgb = self.wait_picture(s, "xwayland-desktop", shows_aurora)
        display = self.display(s)
        self.check("xwayland: the aurora shows, the screen reported shown and not covered",
                   seconds is not None and display.get("visible") is True and display.get("occluded") is False,
                   f"colours {colours(rgb, BACKGROUND)}, display {json.dumps(display)}")
        self.xwayland_stacking(s, rgb)
        hint = "gnome-extensions enable " + UUID
        deadline = time.time() + 20
        while time.time() < deadline and not any(hint in b for b in self.tray_bodies(s)):
            time.sleep(0.5)
        bodies = self.tray_bodies(s)
        with open(os.path.join(self.pictures, "xwayland-program.log"), errors="replace") as f:
            logged = [line for line in f if "tray: " in line]
        self.check("xwayland: the no-tray notice in GNOME's message tray names the extension's command, "
                   "as the log does",
                   any(hint in b for b in bodies) and any(hint in line for line in logged),
                   json.dumps({"tray": bodies, "log": logged}))
        self.xwayland_fullscreen(s)

    def xwayland_stacking(self, s, rgb):
        """Under mutter's own X11 window manager the wallpaper is a managed desktop
        window at the bottom: the native window and the top bar show over it."""
        stacking = s.eval_json(STACKING_JS) or {}
        frame = self.native_frame(s)
        windows = stacking.get("windows", [])
        # Meta.WindowType.DESKTOP in Meta.StackLayer.DESKTOP; nothing in the
        # override-redirect layer, which mutter shows over the top bar.
        ours = [w for w in windows if w[0] == "Pellory Garden"]
        at_bottom = bool(ours) and all(w[1] == 1 and w[2] == 0 for w in ours)
        over_all = [w for w in ours if w[2] == 7]
        self.check("xwayland: the wallpaper a desktop window at the bottom, the native window over it "
                   "and nothing of ours over the top bar",
                   frame is not None and shows_window(rgb, frame) and at_bottom and not over_all
                   and stacking.get("panel") is True,
                   json.dumps({"frame": frame, "stacking": stacking}))

    def native_frame(self, s):
        """The test window's frame (x, y, width, height), None before it is mapped."""
        return s.eval_json("JSON.stringify(global.get_window_actors().map(a => a.meta_window)"
                           ".filter(w => w.get_title() === 'window').map(w => w.get_frame_rect())"
                           ".map(r => [r.x, r.y, r.width, r.height])[0] || null)")

    def tray_bodies(self, s):
        """The bodies of the notifications GNOME's message tray holds."""
        return s.eval_json("JSON.stringify(Main.messageTray.getSources().flatMap(src => "
                           "src.notifications.map(n => n.bannerBodyText || '')))") or []

    def xwayland_fullscreen(self, s):
        """A known limit of this path, measured, not checked: an X11 client cannot see a
        native Wayland window, so one fullscreen over the wallpaper does not pause it."""
        s.stop("window")
        s.client("fullscreen", "fullscreen")
        s.wait_for(lambda: any(w["fullscreen"] for w in s.windows() if w["title"] == "fullscreen"),
                   20, "the native fullscreen window")
        time.sleep(2)
        self.shot(s, "xwayland-fullscreen")
        pids = self.program_pids(s)
        before = self.display(s).get("framesShown")
        ticks0 = ticks(pids[0])
        time.sleep(30)
        used = ticks(pids[0]) - ticks0
        display = self.display(s)
        self.figures["xwayland fullscreen ticks"] = used
        print(f"gnome smoke: xwayland: under a native fullscreen window the program used {used} CPU "
              f"ticks in 30 s (of {os.sysconf('SC_CLK_TCK')} a second), frames {before} -> "
              f"{display.get('framesShown')}, occluded {display.get('occluded')}", flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build/release")
    ap.add_argument("--pictures", default="build/gnome-smoke")
    args = ap.parse_args()
    if os.getuid() != 0:
        raise SystemExit("run as root: gnome-shell and the program run as an account of their own")
    if not os.path.exists(os.path.join(args.build, "pellory-garden")):
        raise SystemExit(f"gnome smoke: {args.build}/pellory-garden is missing (build the program there)")
    smoke = Smoke(args.build, os.path.abspath(args.pictures))
    smoke.run()
    failed = [r for r in smoke.results if not r[1]]
    print(f"gnome smoke: {len(smoke.results) - len(failed)} of {len(smoke.results)} checks passed; "
          f"figures {json.dumps({k: round(v, 1) for k, v in smoke.figures.items()})}; "
          f"pictures in {smoke.pictures}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
