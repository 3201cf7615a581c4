#!/usr/bin/python3
"""How the program's frames are paced on GNOME Shell 43 when the shell extension
shows only clones of its windows (scripts/gnome_session.py: gnome-shell headless at
1280x800, llvmpipe, the extension from the source tree, as pg-wayland-test).

  /usr/bin/python3 scripts/gnome_frame_pacing.py [--build build/release] [--logs DIR]

The program draws a frame only when the compositor calls the last one back. mutter
calls back a surface whose actor, or any clone of it, is painted; so:
  clone only        the window at opacity 0 (as the extension keeps it), a clone in
                    the background: frames keep coming
  window unmapped   the window's actor hidden, the clone shown: frames keep coming
  nothing painted   the clones hidden too: no callback comes; the program counts the
                    screen as covered and uses at most 6 CPU ticks in 30 s
  clone again       a clone shown again: the callback comes and frames follow
Exit status 0 when every check passed. Needs root (mutter refuses it).
"""
import argparse, json, os, sys, time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from gnome_session import GnomeSession  # noqa: E402
from wayland_figures import ticks  # noqa: E402

UUID = "pellory-garden@orravane.com"
IDLE_TICKS = 6
# Waits, not goals: a busy machine is slow.
WITHIN = 30
WINDOW = ("global.get_window_actors().find(a => (a.meta_window.get_title() || '')"
          ".startsWith('Pellory Garden wallpaper '))")
CLONES = ("(() => { const source = %s, out = [];"
          " const walk = a => { if (a instanceof imports.gi.Clutter.Clone && a.source === source)"
          " out.push(a); a.get_children().forEach(walk); };"
          " walk(global.stage); return out; })()" % WINDOW)


class Pacing:
    def __init__(self, session):
        self.s = session
        self.results = []

    def check(self, name, ok, detail=""):
        self.results.append((name, ok))
        print(f"gnome frame pacing: {'ok    ' if ok else 'FAILED'} {name}: {detail}", flush=True)
        return ok

    def display(self):
        r = self.s.call([self.s.binary, "status", "--json"])
        try:
            return json.loads(r.stdout)["displays"][0]
        except (ValueError, KeyError, IndexError):
            return {}

    def frames(self):
        return self.display().get("framesShown", 0)

    def wait(self, test, seconds=WITHIN):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if test():
                return True
            time.sleep(0.5)
        return test()

    def painted(self):
        return self.s.eval_json(f"JSON.stringify({{mapped: {WINDOW}.mapped, opacity: {WINDOW}.opacity,"
                                f" clones: {CLONES}.filter(c => c.mapped).length}})")

    def keeps_drawing(self, name):
        start = self.frames()
        grew = self.wait(lambda: self.frames() >= start + 3)
        self.check(name, grew, f"frames {start} -> {self.frames()}, {json.dumps(self.painted())}")

    def run(self):
        if not self.check("the program draws", self.wait(lambda: self.frames() >= 3, 60),
                          json.dumps(self.display())):
            return
        self.s.eval("Main.overview.hide()")
        self.keeps_drawing("clone only: frames keep coming")
        self.s.eval(f"{WINDOW}.hide()")
        self.keeps_drawing("window unmapped: frames keep coming")
        self.s.eval(f"{CLONES}.forEach(c => c.hide())")
        covered = self.wait(lambda: self.display().get("occluded") is True)
        self.check("nothing painted: the screen counts as covered", covered, json.dumps(self.painted()))
        if covered:
            pid = int(self.s.call(["pgrep", "-x", "-f", self.s.binary]).stdout.split()[0])
            before, frames = ticks(pid), self.frames()
            time.sleep(30)
            used = ticks(pid) - before
            self.check(f"nothing painted: at most {IDLE_TICKS} CPU ticks in 30 s", used <= IDLE_TICKS,
                       f"{used} ticks, frames {frames} -> {self.frames()}")
        self.s.eval(f"{CLONES}.forEach(c => c.show())")
        self.keeps_drawing("clone again: frames follow")
        self.s.eval(f"{WINDOW}.show()")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build/release")
    ap.add_argument("--logs", default="build/gnome-frame-pacing")
    args = ap.parse_args()
    if os.getuid() != 0:
        raise SystemExit("run as root: gnome-shell and the program run as an account of their own")
    binary = os.path.join(args.build, "pellory-garden")
    if not os.path.exists(binary):
        raise SystemExit(f"gnome frame pacing: {binary} is missing (build the program there)")
    os.makedirs(args.logs, exist_ok=True)
    s = GnomeSession(binary, log_dir=os.path.abspath(args.logs),
                     extensions=[os.path.join(ROOT, "data/gnome-shell", UUID)], enabled=[UUID])
    try:
        pacing = Pacing(s)
        pacing.run()
    finally:
        s.close()
    failed = [name for name, ok in pacing.results if not ok]
    print(f"gnome frame pacing: {len(pacing.results) - len(failed)} of {len(pacing.results)} "
          f"checks passed; logs in {args.logs}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
