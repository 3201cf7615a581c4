#!/usr/bin/python3
"""What the wallpaper costs the machine, and what it leaves the user: the release
binary under Xvfb (1920x1080) with openbox and a private session bus, on whatever
GL the machine has (llvmpipe here).

For each offered scene, with the default frame budget and with the budget at 100
(the scenes' own rates): frames per second reached, the program's CPU share over
the window, and what its status says it spends. For the thunderstorm also the
same without damage-limited redraw (PELLORY_GARDEN_DAMAGE=off), and for the aurora
the throughput a CPU-bound job on every core keeps (openssl speed, alone and
with the wallpaper, in one run).

  python3 scripts/wallpaper_cost.py                 # 20 s per measurement
  python3 scripts/wallpaper_cost.py --seconds 10 --scenes aurora,lightning
Not part of the tests: it measures real time; run it on a quiet machine.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
from idle_cpu import TICK, cpu_ticks, private_bus, stop_all, wait_for  # noqa: E402
SCENES = ["lightning", "stars", "deepsea", "aurora", "mushroom", "bamboo"]


class Session:
    def __init__(self, args, home):
        self.args, self.home, self.procs = args, home, []
        disp = args.display
        self.procs.append(subprocess.Popen(["Xvfb", disp, "-screen", "0", "1920x1080x24",
                                            "-nolisten", "tcp"], stderr=subprocess.DEVNULL))
        wait_for(lambda: os.path.exists("/tmp/.X11-unix/X" + disp[1:]), 10, "Xvfb")
        self.env = dict(os.environ, DISPLAY=disp, HOME=home,
                        XDG_CONFIG_HOME=os.path.join(home, "config"),
                        XDG_RUNTIME_DIR=os.path.join(home, "run"), LANGUAGE="en")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = private_bus(self.procs)
        self.procs.append(subprocess.Popen(["openbox"], env=self.env, stderr=subprocess.DEVNULL))
        time.sleep(1)

    def close(self):
        stop_all(self.procs)

    def start(self, mode, budget, extra_env=None):
        config = os.path.join(self.env["XDG_CONFIG_HOME"], "pellory-garden")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "defaults.json"), "w") as f:
            json.dump({"mode": mode, "askedLoginItem": True, "toldNoTray": True,
                       "frameBudget": budget}, f)
        env = dict(self.env, **(extra_env or {}))
        log = open(os.path.join(self.home, "program-%s-%d.log" % (mode, budget)), "w")
        app = subprocess.Popen([self.args.binary], env=env, stdout=log, stderr=subprocess.STDOUT)
        time.sleep(self.args.warm)  # start-up, shader builds, the budget settling
        if app.poll() is not None:
            raise SystemExit("wallpaper_cost: the program ended at start (%d)" % app.returncode)
        return app

    def status(self):
        out = subprocess.run([self.args.binary, "status", "--json"], env=self.env,
                             capture_output=True, text=True, timeout=30).stdout
        try:
            return json.loads(out)
        except ValueError:
            return {}

    def stop(self, app):
        subprocess.run([self.args.binary, "quit"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
        try:
            app.wait(20)
        except subprocess.TimeoutExpired:
            app.kill()


def measure(session, mode, budget, extra_env=None):
    app = session.start(mode, budget, extra_env)

    def shown():
        return (session.status().get("displays") or [{}])[0]
    f0 = shown().get("framesShown", 0)
    t0, c0 = time.time(), cpu_ticks(app.pid)
    time.sleep(session.args.seconds)
    t1, c1 = time.time(), cpu_ticks(app.pid)
    display = shown()
    session.stop(app)
    return {"share": (c1 - c0) / TICK / (t1 - t0), "ticks": c1 - c0,
            "fps": (display.get("framesShown", 0) - f0) / (t1 - t0),
            "limit": display.get("frameRateLimit", 0), "cost": display.get("frameCost", 0)}


def sha256_throughput(seconds):
    n = os.cpu_count() or 1
    out = subprocess.run(["openssl", "speed", "-multi", str(n), "-seconds", str(seconds),
                          "sha256"], capture_output=True, text=True).stdout
    line = [l for l in out.splitlines() if l.startswith("sha256")][-1]
    return float(re.findall(r"([\d.]+)k", line)[-1])  # kB/s in 16 kB blocks


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--warm", type=float, default=10)
    ap.add_argument("--scenes", default=",".join(SCENES))
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "release", "pellory-garden"))
    ap.add_argument("--display", default=":96")
    args = ap.parse_args()
    if not os.access(args.binary, os.X_OK):
        raise SystemExit("wallpaper_cost: no program at %s (build the release build first)"
                         % args.binary)
    with tempfile.TemporaryDirectory(prefix="pg-cost-") as home:
        session = Session(args, home)
        try:
            print("%-10s %6s  %8s %6s %6s %7s" % ("scene", "budget", "CPU", "fps", "limit",
                                                   "status"))
            for mode in args.scenes.split(","):
                for budget in (25, 100):
                    r = measure(session, mode, budget)
                    print("%-10s %6d  %7.1f%% %6.2f %6.2f %6.0f%%" %
                          (mode, budget, r["share"] * 100, r["fps"], r["limit"], r["cost"] * 100),
                          flush=True)
                if mode == "lightning":
                    for damage in ("off", "on"):
                        r = measure(session, mode, 100, {"PELLORY_GARDEN_DAMAGE": damage})
                        print("thunderstorm at its own rate, damage-limited redraw %-3s: %5.1f%% of "
                              "a core, %.2f fps" % (damage, r["share"] * 100, r["fps"]), flush=True)
            if "aurora" in args.scenes.split(","):
                alone = sha256_throughput(10)
                app = session.start("aurora", 25)
                shared = sha256_throughput(10)
                session.stop(app)
                print("sha256 on every core: %.0f kB/s alone, %.0f kB/s beside the aurora: %.1f %% "
                      "kept" % (alone, shared, shared / alone * 100), flush=True)
        finally:
            session.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
