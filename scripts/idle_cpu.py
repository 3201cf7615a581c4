#!/usr/bin/python3
"""What the running program costs while it shows nothing: the release binary under
Xvfb (1920x1080) with openbox, private system and session buses and mocked UPower
and logind, in the aurora mode. For each state it reads the process's CPU clock
ticks (/proc/PID/stat) and its threads' wake-ups (context switches) over a window:

  running     the aurora on screen (the reference: must cost something)
  covered     a window over the whole screen
  battery     on battery power
  asleep      the machine about to sleep
  off         "Stop (normal wallpaper)" chosen

  python3 scripts/idle_cpu.py                  # 60 s per state
  python3 scripts/idle_cpu.py --seconds 20 --binary build/release/pellory-garden
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TICK = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def wakeups(pid):
    total = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except OSError:
            pass  # a thread that just ended
    return total


def wait_for(check, seconds, what):
    end = time.time() + seconds
    while time.time() < end:
        if check():
            return
        time.sleep(0.1)
    raise SystemExit("idle_cpu: timed out waiting for %s" % what)


def stop_all(procs):
    """TERM to each, the last started first, then KILL to any still there after 5 s."""
    for p in reversed(procs):
        p.terminate()
    for p in procs:
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.kill()


def private_bus(procs):
    p = subprocess.Popen(["dbus-daemon", "--config-file",
                          os.path.join(ROOT, "tests/desktop/harness/test-bus.conf"),
                          "--nofork", "--print-address=1"], stdout=subprocess.PIPE, text=True,
                         stderr=subprocess.DEVNULL)  # not its complaint about the fd limit
    procs.append(p)
    return p.stdout.readline().strip()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "release", "pellory-garden"))
    ap.add_argument("--display", default=":97")
    args = ap.parse_args()
    if not os.access(args.binary, os.X_OK):
        raise SystemExit("idle_cpu: no program at %s (build the release build first)" % args.binary)

    procs = []
    with tempfile.TemporaryDirectory(prefix="pg-idle-") as home:
        try:
            return measure(args, home, procs)
        finally:
            stop_all(procs)


def measure(args, home, procs):
    disp = args.display
    procs.append(subprocess.Popen(["Xvfb", disp, "-screen", "0", "1920x1080x24", "-nolisten",
                                   "tcp"], stderr=subprocess.DEVNULL))
    wait_for(lambda: os.path.exists("/tmp/.X11-unix/X" + disp[1:]), 10, "Xvfb")
    env = dict(os.environ, DISPLAY=disp, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_RUNTIME_DIR=os.path.join(home, "run"))
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    env["DBUS_SYSTEM_BUS_ADDRESS"] = private_bus(procs)
    env["DBUS_SESSION_BUS_ADDRESS"] = private_bus(procs)
    for template in ["upower", "logind"]:
        procs.append(subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--system",
                                       "--template", template], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    procs.append(subprocess.Popen(["openbox"], env=env, stderr=subprocess.DEVNULL))
    config = os.path.join(env["XDG_CONFIG_HOME"], "pellory-garden")
    os.makedirs(config)
    with open(os.path.join(config, "defaults.json"), "w") as f:
        json.dump({"mode": "aurora", "askedLoginItem": True, "toldNoTray": True}, f)

    def gdbus(*words):
        subprocess.run(["gdbus", "call", "--system"] + list(words), env=env, check=True,
                       stdout=subprocess.DEVNULL)

    def battery(on):
        gdbus("--dest", "org.freedesktop.UPower", "--object-path", "/org/freedesktop/UPower",
              "--method", "org.freedesktop.DBus.Mock.UpdateProperties", "org.freedesktop.UPower",
              "{'OnBattery': <%s>}" % ("true" if on else "false"))

    def sleep(on):
        gdbus("--dest", "org.freedesktop.login1", "--object-path", "/org/freedesktop/login1",
              "--method", "org.freedesktop.DBus.Mock.EmitSignal", "org.freedesktop.login1.Manager",
              "PrepareForSleep", "b", "[<%s>]" % ("true" if on else "false"))

    time.sleep(2)  # the mocks claim their names
    log = open(os.path.join(home, "program.log"), "w")
    app = subprocess.Popen([args.binary], env=env, stdout=log, stderr=subprocess.STDOUT)
    procs.append(app)
    time.sleep(15)  # start-up, shader builds, first frames
    if app.poll() is not None:
        raise SystemExit("idle_cpu: the program ended at start (status %d)" % app.returncode)

    results = []

    def window(label, seconds):
        time.sleep(3)  # the change takes effect
        t0, w0, c0 = time.time(), wakeups(app.pid), cpu_ticks(app.pid)
        time.sleep(seconds)
        t1, w1, c1 = time.time(), wakeups(app.pid), cpu_ticks(app.pid)
        share = (c1 - c0) / TICK / (t1 - t0) * 100
        results.append((label, c1 - c0, share, (w1 - w0) / (t1 - t0)))
        print("idle_cpu: %-8s %5d ticks  %7.3f %% of a core  %7.2f wake-ups/s  (%.0f s)" %
              (label, c1 - c0, share, (w1 - w0) / (t1 - t0), t1 - t0), flush=True)

    window("running", min(args.seconds, 20))
    cover = subprocess.Popen(["xmessage", "-geometry", "1920x1080+0+0", "covering"], env=env,
                             stderr=subprocess.DEVNULL)
    procs.append(cover)
    window("covered", args.seconds)
    cover.terminate()
    cover.wait()
    battery(True)
    window("battery", args.seconds)
    battery(False)
    sleep(True)
    window("asleep", args.seconds)
    sleep(False)
    subprocess.run([args.binary, "mode", "off"], env=env, check=True, stdout=subprocess.DEVNULL)
    window("off", args.seconds)
    subprocess.run([args.binary, "quit"], env=env, stdout=subprocess.DEVNULL)
    app.wait(20)
    if results[0][1] == 0:
        print("idle_cpu: the running aurora cost nothing; the measurement is not working",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
