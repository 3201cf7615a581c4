#!/usr/bin/python3
"""What each scene costs and looks like under the frame budget: the release binary
under Xvfb (1920x1080) with openbox and a private session bus, on whatever GL the
machine has (llvmpipe here). Run it pinned to two cores, as the small machine:

  flock /work/measure.lock taskset -c 13,14 python3 scripts/quality_figures.py

For every offered scene and every hidden shader scene (shown through
PELLORY_GARDEN_SCENE), at the default budget: frames a second and the program's CPU
share over the window, the render scale the budget chose (a share of the scene's
own), and SSIM on luma, after a 1.5-pixel Gaussian blur of both, of the picture at
that scale against the scene's own scale at the same moment (two `render`s). Then
a harvest's first two seconds in the mushroom logs, the area a closed window
leaves over the aurora 100 ms later, and the composite's cost (bench_composite).

  python3 scripts/quality_figures.py --scenes aurora,volcano --seconds 10
Not part of the tests: it measures real time; run it on a quiet machine.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
from idle_cpu import TICK, cpu_ticks  # noqa: E402
from wallpaper_cost import Session  # noqa: E402

OFFERED = ["lightning", "stars", "deepsea", "aurora", "mushroom", "bamboo"]
HIDDEN = ["volcano", "sun", "lava", "campfire", "blackhole", "solar"]


def display0(session):
    # A loaded two-core machine can keep the answer waiting: ask again once.
    for attempt in range(2):
        try:
            return (session.status().get("displays") or [{}])[0]
        except subprocess.TimeoutExpired:
            print("quality_figures: status took over 30 s%s" % ("; asking again" if attempt == 0
                                                                 else ""), flush=True)
    return {}


def measure(session, scene, seconds, setup=None):
    """Frames/s, CPU share and chosen scale of one scene over `seconds`."""
    hidden = scene not in OFFERED
    env = {"PELLORY_GARDEN_SCENE": scene} if hidden else None
    app = session.start("aurora" if hidden else scene, 25, env)
    try:
        if setup:
            setup(app)
        f0 = display0(session).get("framesShown", 0)
        t0, c0 = time.time(), cpu_ticks(app.pid)
        time.sleep(seconds)
        t1, c1 = time.time(), cpu_ticks(app.pid)
        d = display0(session)
    finally:
        session.stop(app)
    return {"fps": (d.get("framesShown", 0) - f0) / (t1 - t0),
            "share": (c1 - c0) / TICK / (t1 - t0),
            "scale": d.get("renderScale", 1), "limit": d.get("frameRateLimit", 0)}


def render(binary, scene, share, seconds, out):
    subprocess.run([binary, "render", "--scene", scene, "--size", "1920x1080", "--time",
                    str(seconds), "--budget-scale", str(share), "--out", out], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)


def luma(path):
    import numpy
    from PIL import Image
    rgb = numpy.asarray(Image.open(path).convert("RGB"), dtype=numpy.float64)
    return rgb @ numpy.array([0.299, 0.587, 0.114])


def blur(a, sigma):
    import numpy
    r = int(3 * sigma + 0.5)
    x = numpy.arange(-r, r + 1)
    k = numpy.exp(-x * x / (2 * sigma * sigma))
    k /= k.sum()
    pad = numpy.pad(a, r, mode="edge")
    rows = sum(k[i] * pad[:, i:i + a.shape[1]] for i in range(len(k)))
    return sum(k[i] * rows[i:i + a.shape[0], :] for i in range(len(k)))


def ssim(a, b):
    """Mean SSIM with the usual 11-pixel Gaussian window (sigma 1.5) on 0..255 luma."""
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    ma, mb = blur(a, 1.5), blur(b, 1.5)
    va = blur(a * a, 1.5) - ma * ma
    vb = blur(b * b, 1.5) - mb * mb
    cov = blur(a * b, 1.5) - ma * mb
    s = ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2))
    return float(s.mean())


def picture_ssim(binary, scene, share, home):
    own = os.path.join(home, scene + "-own.png")
    low = os.path.join(home, scene + "-%.2f.png" % share)
    render(binary, scene, 1, 20, own)
    render(binary, scene, share, 20, low)
    return ssim(blur(luma(own), 1.5), blur(luma(low), 1.5)), low


def harvest_frames(session, binary):
    """Frames the mushroom logs show in a harvest's first two seconds (growth sped up
    so that something is ripe)."""
    config = os.path.join(session.env["XDG_CONFIG_HOME"], "pellory-garden")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "defaults.json"), "w") as f:
        json.dump({"mode": "mushroom", "askedLoginItem": True, "toldNoTray": True,
                   "frameBudget": 25, "gardenTimeScale": 3000}, f)
    app = subprocess.Popen([binary], env=session.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.STDOUT)
    try:
        time.sleep(session.args.warm + 10)  # a crop ripens at this pace
        f0 = display0(session).get("framesShown", 0)
        done = subprocess.run([binary, "harvest"], env=session.env, capture_output=True,
                              text=True, timeout=30)
        time.sleep(2)
        f1 = display0(session).get("framesShown", 0)
    finally:
        session.stop(app)
    return f1 - f0, done.returncode


def black_after_close(session, binary, home):
    """Share of black pixels where a closed window was, 100 ms after it closed."""
    app = session.start("aurora", 25)
    try:
        box = (400, 300, 600, 400)
        win = subprocess.Popen(["xmessage", "-geometry", "%dx%d+%d+%d" % (box[2], box[3], box[0],
                                                                          box[1]),
                                "-bg", "white", "a window over the aurora"],
                               env=session.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        time.sleep(3)
        win.terminate()
        win.wait(5)
        time.sleep(0.1)
        shot = os.path.join(home, "after-close.png")
        subprocess.run(["import", "-window", "root", shot], env=session.env, check=True,
                       timeout=30)
    finally:
        session.stop(app)
    from PIL import Image
    img = Image.open(shot).convert("RGB").crop((box[0], box[1], box[0] + box[2],
                                                box[1] + box[3]))
    px = list(img.getdata())
    return sum(1 for p in px if max(p) <= 2) / len(px), shot


def composite_cost():
    bench = os.path.join(ROOT, "build", "release", "bench", "bench_composite")
    if not os.access(bench, os.X_OK):
        return None
    # Without the swap: that variant needs an X server of its own.
    out = subprocess.run([bench, "--benchmark_filter=Composite1080p/", "--benchmark_format=json"],
                         capture_output=True, text=True, timeout=600).stdout
    try:
        rows = json.loads(out)["benchmarks"]
    except (ValueError, KeyError):
        return None
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    return {r["name"]: r["cpu_time"] * scale.get(r.get("time_unit", "ns"), 1e-6) for r in rows}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=30)
    ap.add_argument("--warm", type=float, default=15)
    ap.add_argument("--scenes", default=",".join(OFFERED + HIDDEN))
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "release", "pellory-garden"))
    ap.add_argument("--display", default=":95")
    ap.add_argument("--keep", help="folder for the pictures (default: thrown away)")
    ap.add_argument("--skip-extra", action="store_true", help="only the per-scene table")
    args = ap.parse_args()
    if not os.access(args.binary, os.X_OK):
        raise SystemExit("quality_figures: no program at %s (build the release build first)"
                         % args.binary)
    with tempfile.TemporaryDirectory(prefix="pg-quality-") as home:
        pictures = args.keep or home
        os.makedirs(pictures, exist_ok=True)
        session = Session(args, home)
        try:
            print("%-10s %7s %7s %7s %7s %6s" % ("scene", "fps", "CPU", "limit", "scale", "SSIM"),
                  flush=True)
            for scene in args.scenes.split(","):
                r = measure(session, scene, args.seconds)
                q, _ = picture_ssim(args.binary, scene, r["scale"], pictures)
                print("%-10s %7.2f %6.1f%% %7.2f %7.2f %6.3f" % (scene, r["fps"], r["share"] * 100,
                                                                  r["limit"], r["scale"], q),
                      flush=True)
            if not args.skip_extra:
                frames, status = harvest_frames(session, args.binary)
                print("harvest: %d frames shown in its first 2 s (harvest exit %d)"
                      % (frames, status), flush=True)
                black, shot = black_after_close(session, args.binary, pictures)
                print("window closed over the aurora: %.1f %% of its area black 100 ms later (%s)"
                      % (black * 100, shot), flush=True)
                cost = composite_cost()
                if cost is None:
                    print("composite: build bench_composite in build/release first")
                for name, ms in sorted((cost or {}).items()):
                    print("composite %s: %.1f ms CPU per frame" % (name, ms), flush=True)
        finally:
            session.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
