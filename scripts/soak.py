#!/usr/bin/env python3
"""Soak: the whole program headless for DAYS of virtual time with churn every few
minutes (screens plugged and unplugged, power, sleep and wake, sessions, covers, mode
changes through the menu, harvests, mists, buys, digs, fells), under LeakSanitizer.

Passes when the program exits cleanly (no crash, no leak), every settings snapshot
parses, and the game totals only grow. Prints peak and current RSS at each day.

  python3 scripts/soak.py --days 7            # the full week, on build/asan
  python3 scripts/soak.py --days 1 --binary build/release/pellory-garden   # as CI runs it

A build without AddressSanitizer (the release build CI shares with the package test)
runs with LeakSanitizer's runtime preloaded, so a leak still fails the soak.

Headless runs step every scene in virtual time but draw only for a screenshot, so the
scenes run for minutes at a time on a 1280×800 screen; every twelfth cycle takes a
screenshot.
"""
import argparse
import json
import os
import resource
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOTALS = ["gardenHarvested", "groveDug", "groveFelled"]


SCENES = ["aurora", "lightning", "stars", "deepsea"]


def cycle(n):
    """About 40 minutes of virtual time."""
    lines = [
        "menu off",
        "screen 1280x800 name=big",
        "advance 2m",
        "cover big",
        "advance 1m",
        "uncover big",
        "power battery",
        "advance 2m",
        "power ac",
        "sleep",
        "advance 3m",
        "wake",
        "session resign",
        "advance 1m",
        "session activate",
        # The games on screen, then grown by the game timer alone every other cycle.
        "menu mushroom",
        "advance 5m",
        "open-menu",
        "menu harvest",
        "menu mist",
        "menu kind:%d" % (1 + n % 4),
        "menu bamboo",
        "advance 5m",
        "open-menu",
        "menu digShoots",
        "menu fellBamboo",
        "menu fertilize",
        "menu bamboo:%d" % (n % 5),
        "menu %s" % SCENES[n % len(SCENES)],
        "advance 3m",
    ]
    if n % 12 == 0:
        # A picture now and then, so the drawing side runs through the soak too.
        lines.append("screenshot soak-%d" % n)
    if n % 2 == 0:
        lines += ["unplug big", "menu mushroom", "advance 5m", "menu bamboo", "advance 5m"]
    else:
        lines += ["screen 160x100 name=small", "advance 1s", "unplug small", "unplug big"]
    lines += ["menu off", "advance %dm" % (8 + n % 5)]
    return lines


def build_script(days, out):
    lines = ["set gardenTimeScale 30", "screen 320x200", "start", "advance 2", "answer 0",
             "unplug screen-1"]
    per_day = 39  # cycles of 32 to 42 minutes
    for day in range(1, days + 1):
        for i in range(per_day):
            lines += cycle((day - 1) * per_day + i)
        lines.append("dump-defaults %s" % os.path.join(out, "day%d.json" % day))
    lines.append("menu quit")
    return "\n".join(lines) + "\n"


def watch_for_leaks(binary, env):
    """An ASan build checks for leaks itself; any other gets LeakSanitizer preloaded."""
    linked = subprocess.run(["ldd", binary], capture_output=True, text=True).stdout
    if "libasan" in linked or "liblsan" in linked:
        return "AddressSanitizer's leak check"
    env["LD_PRELOAD"] = " ".join(filter(None, ["liblsan.so.0", env.get("LD_PRELOAD")]))
    return "LeakSanitizer preloaded"


def memory(pid):
    got = {}
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(("VmHWM:", "VmRSS:")):
                    got[line.split(":")[0]] = int(line.split()[1])
    except OSError:
        pass
    return got


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--days", type=int, default=7)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "asan", "pellory-garden"))
    ap.add_argument("--quiet", action="store_true")
    args = ap.parse_args()

    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0")
    env.setdefault("LSAN_OPTIONS", "suppressions=%s/tests/lsan.supp:print_suppressions=0" % ROOT)
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    if not os.path.exists(args.binary):
        print("soak: no program at %s (build it first)" % args.binary, file=sys.stderr)
        return 2
    leaks = watch_for_leaks(args.binary, env)
    with tempfile.TemporaryDirectory(prefix="pg-soak-") as out:
        env["HOME"] = out
        env["XDG_CONFIG_HOME"] = os.path.join(out, "config")
        script = os.path.join(out, "soak.txt")
        with open(script, "w") as f:
            f.write(build_script(args.days, out))
        log = open(os.path.join(out, "soak.log"), "w")
        start = time.time()
        child = subprocess.Popen([args.binary, "headless", "--script", script, "--defaults",
                                  os.path.join(out, "defaults.json"), "--out", out],
                                 env=env, stdout=log, stderr=subprocess.STDOUT)
        seen = {}
        while child.poll() is None:
            for day in range(1, args.days + 1):
                if day not in seen and os.path.exists(os.path.join(out, "day%d.json" % day)):
                    seen[day] = (memory(child.pid), time.time() - start)
            time.sleep(0.2)
        log.close()
        # The last day often ends between polls: the child's peak at exit stands in.
        exit_peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        if args.days not in seen:
            seen[args.days] = ({"VmHWM": exit_peak}, time.time() - start)
        failures = []
        if child.returncode != 0:
            with open(os.path.join(out, "soak.log")) as f:
                tail = f.read()[-4000:]
            failures.append("exit status %d (crash or leak):\n%s" % (child.returncode, tail))
        last = {k: 0 for k in TOTALS}
        for day in range(1, args.days + 1):
            path = os.path.join(out, "day%d.json" % day)
            try:
                with open(path) as f:
                    state = json.load(f)
            except (OSError, ValueError) as e:
                failures.append("day %d: settings do not parse: %s" % (day, e))
                continue
            for k in TOTALS:
                v = state.get(k, 0)
                if v < last[k]:
                    failures.append("day %d: %s fell from %d to %d" % (day, k, last[k], v))
                last[k] = v
            mem, wall = seen.get(day, ({}, 0))
            print("soak: day %d  peak RSS %s kB  RSS %s kB  after %.0f s  %s" %
                  (day, mem.get("VmHWM", "?"), mem.get("VmRSS", "?"), wall,
                   " ".join("%s=%s" % (k, state.get(k, 0)) for k in TOTALS)))
        try:
            with open(os.path.join(out, "defaults.json")) as f:
                json.load(f)
        except (OSError, ValueError) as e:
            failures.append("the settings file does not parse: %s" % e)
        if failures:
            print("soak: FAILED\n" + "\n".join(failures), file=sys.stderr)
            return 1
        print("soak: %d days, no crash, no leak (%s), settings parse, totals only grew (%.0f s)" %
              (args.days, leaks, time.time() - start))
        return 0


if __name__ == "__main__":
    sys.exit(main())
