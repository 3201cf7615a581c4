#!/usr/bin/python3
"""What serving Plasma through its wallpaper plugin costs the program per frame,
against the same scene drawn by the program's own window at the same size: the
aurora at 1280x800 under one kwin_wayland --virtual session (software rendering),
once on the program's own layer-shell surface (PELLORY_GARDEN_BACKEND=wayland, no
plasmashell) and once handed to the plugin inside plasmashell
(PELLORY_GARDEN_BACKEND=plasma). The frame budget is lifted, so every frame the
scene wants is drawn, and the program's CPU time per frame drawn is read from its
own accounting (`status --json`: frameCost over frameRate) and from /proc.

  /usr/bin/python3 scripts/plasma_handover_cost.py [--build build/release] [--cores 13,14]

Run it as root, alone on the cores it names (the program is pinned there).
"""
import argparse, json, os, sys, time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from plasma_smoke import Smoke  # noqa: E402
from wayland_figures import ticks  # noqa: E402

SETTLE, MEASURE = 20, 40


def measure(smoke, backend, cores):
    s = smoke.session()
    try:
        if backend == "plasma":
            s.start_plasmashell()
        program = s.spawn("program", ["taskset", "-c", cores, s.binary],
                          env={"PELLORY_GARDEN_BACKEND": backend})
        time.sleep(3)
        smoke.program(s, "budget", "unlimited")
        time.sleep(SETTLE)
        first = (smoke.status(s) or {}).get("displays", [{}])[0].get("framesShown", 0)
        t0 = ticks(program.pid)
        time.sleep(MEASURE)
        t1 = ticks(program.pid)
        display = (smoke.status(s) or {}).get("displays", [{}])[0]
        frames = display.get("framesShown", 0) - first
        cpu = (t1 - t0) / os.sysconf("SC_CLK_TCK")
        smoke.shot(s, "cost-" + backend)
        per_frame = cpu / frames if frames else float("nan")
        own = display.get("frameCost", 0) / display.get("frameRate", 1) if display.get("frameRate") else float("nan")
        return {"frames": frames, "cpu_s": round(cpu, 2), "cpu_ms_per_frame": round(per_frame * 1000, 1),
                "render_ms_per_frame": round(own * 1000, 1), "occluded": display.get("occluded")}
    finally:
        s.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build/release")
    ap.add_argument("--cores", default="13,14")
    ap.add_argument("--pictures", default="build/plasma-cost")
    args = ap.parse_args()
    smoke = Smoke(args.build, os.path.abspath(args.pictures))
    own = measure(smoke, "wayland", args.cores)
    plasma = measure(smoke, "plasma", args.cores)
    print(json.dumps({"own_window": own, "plasma_plugin": plasma}))
    for key in ("cpu_ms_per_frame", "render_ms_per_frame"):
        if own[key] and plasma[key] == plasma[key]:
            print(f"{key}: own window {own[key]} ms, Plasma plugin {plasma[key]} ms, "
                  f"hand-over adds {100 * (plasma[key] / own[key] - 1):.1f} %")


if __name__ == "__main__":
    main()
