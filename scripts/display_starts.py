#!/usr/bin/python3
"""Starts the desktop program many times, each on a fresh Xvfb that has no other
client (the X server resets when its last client leaves), optionally with a busy
loop on every CPU it may use, and counts how the starts ended: "ran" (Qt's
application object was made: the program's power line came), "aborted" (a core
dump, as Qt's fatal end was) or the exit status, with Qt's "could not connect"
noted. Not a test: it shows a race that only load brings out.

  python3 scripts/display_starts.py                   # 50 starts, every CPU busy
  python3 scripts/display_starts.py --runs 20 --quiet --cpus 0-3 \\
      --binary build/release/pellory-garden
"""
import argparse
import collections
import os
import shutil
import signal
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def cpu_list(text):
    cpus = []
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.extend(range(int(first), int(last or first) + 1))
    return cpus


def one_start(binary, cpus):
    pin = ["taskset", "-c", cpus]
    server = subprocess.Popen(pin + ["Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24",
                                     "-nolisten", "tcp"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    display = ":" + server.stdout.readline().decode().strip()
    home = tempfile.mkdtemp(prefix="pg-display-starts-")
    os.makedirs(home + "/run", mode=0o700)
    env = {"HOME": home, "PATH": "/usr/bin:/bin", "DISPLAY": display,
           "XDG_RUNTIME_DIR": home + "/run", "XDG_CONFIG_HOME": home + "/config",
           "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + home + "/no-bus"}
    program = subprocess.Popen(pin + [binary], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    lines, status = [], None
    deadline = time.time() + 60
    while time.time() < deadline:
        line = program.stderr.readline().decode(errors="replace")
        if not line:
            break
        lines.append(line)
        if "power:" in line:
            status = "ran"
            program.terminate()
            break
    lines.append(program.stderr.read().decode(errors="replace"))
    program.wait()
    if status is None:
        code = program.returncode
        status = "aborted" if code in (-signal.SIGABRT, 134) else "exit %d" % code
    text = "".join(lines)
    if "could not connect to display" in text:
        status += " (Qt: could not connect)"
    server.kill()
    server.wait()
    shutil.rmtree(home, ignore_errors=True)
    return status, text


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", default=os.path.join(ROOT, "build/release/pellory-garden"))
    parser.add_argument("--runs", type=int, default=50)
    parser.add_argument("--cpus", default="0-%d" % (os.cpu_count() - 1))
    parser.add_argument("--quiet", action="store_true", help="no busy loops")
    args = parser.parse_args()
    loops = []
    if not args.quiet:
        for cpu in cpu_list(args.cpus):
            loops.append(subprocess.Popen(["taskset", "-c", str(cpu), "sh", "-c",
                                           "while :; do :; done"]))
    counts = collections.Counter()
    try:
        for n in range(args.runs):
            status, text = one_start(args.binary, args.cpus)
            counts[status] += 1
            if status != "ran":
                print(n, status, text.strip().splitlines()[-1:], flush=True)
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()
    print(dict(counts))


if __name__ == "__main__":
    main()
