#!/usr/bin/env python3
"""How soon the wallpaper shows on a layer-shell compositor, and what a covered
output costs: sway's headless backend (software rendering) at 1280x800, the aurora.

  python3 scripts/wayland_figures.py [--binary build/release/pellory-garden]

Runs sway, the program and its clients as an unprivileged account of their own
(sway refuses root), each run with a private runtime folder and session bus. Prints:
  shown        seconds from the program's start to the aurora on the output
  added        seconds from `create_output` to the aurora on the new output
  displays     how many displays `status --json` lists after that
  covered      CPU ticks the program used in 30 s under a fullscreen window
                (one output, measured after the pause settles)
"""
import argparse, json, os, pwd, shutil, subprocess, sys, tempfile, time

USER = "pg-wayland-test"


def account():
    try:
        return pwd.getpwnam(USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--create-home", USER], check=True)
        return pwd.getpwnam(USER)


class Session:
    def __init__(self, user, binary):
        self.user = user
        self.dir = tempfile.mkdtemp(prefix="pg-wayland-")
        os.chmod(self.dir, 0o755)
        self.run_dir = os.path.join(self.dir, "run")
        self.home = os.path.join(self.dir, "home")
        for d in (self.run_dir, self.home, os.path.join(self.home, ".config/pellory-garden")):
            os.makedirs(d, exist_ok=True)
        with open(os.path.join(self.home, ".config/pellory-garden/defaults.json"), "w") as f:
            f.write('{"mode": "aurora", "askedLoginItem": true, "toldNoTray": true}')
        self.binary = os.path.join(self.dir, "pellory-garden")
        shutil.copy(binary, self.binary)
        os.chmod(self.binary, 0o755)
        with open(os.path.join(self.dir, "sway.cfg"), "w") as f:
            f.write("output HEADLESS-1 mode 1280x800\nxwayland disable\n")
        subprocess.run(["chown", "-R", f"{user.pw_uid}:{user.pw_gid}", self.dir], check=True)
        os.chmod(self.run_dir, 0o700)
        self.env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": self.home, "XDG_RUNTIME_DIR": self.run_dir,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.run_dir, "bus"),
            "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1",
        }
        self.children = []
        self.spawn(["dbus-daemon", "--session", "--nofork", "--address", self.env["DBUS_SESSION_BUS_ADDRESS"]])
        self.spawn(["sway", "-c", os.path.join(self.dir, "sway.cfg")])
        deadline = time.time() + 30
        while time.time() < deadline:
            socks = [n for n in os.listdir(self.run_dir) if n.startswith("sway-ipc")]
            if socks and "wayland-1" in os.listdir(self.run_dir):
                self.env["SWAYSOCK"] = os.path.join(self.run_dir, socks[0])
                self.env["WAYLAND_DISPLAY"] = "wayland-1"
                if self.call(["swaymsg", "-t", "get_outputs"]).returncode == 0:
                    return
            time.sleep(0.1)
        raise SystemExit("sway did not start")

    def demote(self):
        os.setgid(self.user.pw_gid)
        os.setgroups([])
        os.setuid(self.user.pw_uid)

    def spawn(self, argv, **kw):
        p = subprocess.Popen(argv, env=self.env, preexec_fn=self.demote, cwd=self.dir,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)
        self.children.append(p)
        return p

    def call(self, argv):
        return subprocess.run(argv, env=self.env, preexec_fn=self.demote, cwd=self.dir,
                              capture_output=True, text=False, timeout=60)

    def shows_aurora(self, output):
        r = self.call(["grim", "-t", "ppm", "-o", output, "-"])
        if r.returncode != 0:
            return False
        data = r.stdout
        # P6 header: magic, width, height, maxval, then RGB bytes.
        parts = data.split(b"\n", 3)
        pixels = parts[3]
        n = len(pixels) // 3
        step = max(1, n // 20000)
        rs = gs = 0
        lum = []
        for i in range(0, n, step):
            r_, g_, b_ = pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]
            rs += r_
            gs += g_
            lum.append(r_ + g_ + b_)
        count = len(lum)
        mean = sum(lum) / count
        spread = (sum((v - mean) ** 2 for v in lum) / count) ** 0.5
        return (gs - rs) / count > 20 and spread > 8

    def wait_shown(self, output, limit=120):
        start = time.time()
        while time.time() - start < limit:
            if self.shows_aurora(output):
                return time.time() - start
            time.sleep(0.1)
        return None

    def close(self):
        for p in reversed(self.children):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(self.dir, ignore_errors=True)


def ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default="build/release/pellory-garden")
    args = ap.parse_args()
    if os.getuid() != 0:
        raise SystemExit("run as root: sway, the program and its clients run as an account of their own")
    user = account()

    s = Session(user, args.binary)
    try:
        started = time.time()
        s.spawn([s.binary])
        shown = s.wait_shown("HEADLESS-1")
        print(f"shown     {shown:.1f} s" if shown is not None else "shown     never (120 s)")
        before = set(o["name"] for o in json.loads(s.call(["swaymsg", "-r", "-t", "get_outputs"]).stdout))
        s.call(["swaymsg", "create_output"])
        outs = set(o["name"] for o in json.loads(s.call(["swaymsg", "-r", "-t", "get_outputs"]).stdout))
        added_name = sorted(outs - before)[0]
        added = s.wait_shown(added_name)
        print(f"added     {added:.1f} s ({added_name})" if added is not None else "added     never (120 s)")
        status = json.loads(s.call([s.binary, "status", "--json"]).stdout)
        print(f"displays  {len(status['displays'])}: " + ", ".join(d["screen"] for d in status["displays"]))
    finally:
        s.close()

    s = Session(user, args.binary)
    try:
        program = s.spawn([s.binary])
        s.wait_shown("HEADLESS-1")
        s.spawn(["foot", "--app-id=pg-foot", "--", "sleep", "600"])
        deadline = time.time() + 30
        while time.time() < deadline and b"pg-foot" not in s.call(["swaymsg", "-t", "get_tree"]).stdout:
            time.sleep(0.2)
        s.call(["swaymsg", "[app_id=pg-foot] fullscreen enable"])
        # The pause settles: the program hears of it and stops drawing.
        deadline = time.time() + 30
        while time.time() < deadline:
            st = json.loads(s.call([s.binary, "status", "--json"]).stdout)
            if all(d["paused"] for d in st["displays"]):
                break
            time.sleep(0.5)
        time.sleep(2)
        t0 = ticks(program.pid)
        time.sleep(30)
        print(f"covered   {ticks(program.pid) - t0} ticks in 30 s")
    finally:
        s.close()


if __name__ == "__main__":
    main()
