#!/usr/bin/env bash
# How soon the tray icon, the open-at-login question and the tray menu paint, for
# every offered scene, quiet and with every CPU busy: first with the session pinned
# to two CPUs (a small machine; the program picks its rasteriser threads for two),
# then on every CPU. One table per placement, each figure beside its goal, and the
# missed ones named; exit status 1 when any is missed. See scripts/responsive.py.
#   bash scripts/responsive.sh [SCENES] [PROGRAM]
#     SCENES   comma-separated modes (default: every offered scene)
#     PROGRAM  default build/release/pellory-garden, built (brought up to date) first
#   PG_PINNED_CPUS=2,3 bash scripts/responsive.sh    # which two (default: the last two)
# On a machine others measure on too, run it under their lock, e.g.
#   flock /path/to/measure.lock bash scripts/responsive.sh
# Not part of the tests: it measures real time, best on a quiet machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scenes=${1:-lightning,stars,deepsea,aurora,mushroom,bamboo}
program=${2:-}
if [ -z "$program" ]; then
  program=build/release/pellory-garden
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  [ -d build/release ] ||
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build/release --target pellory-garden
fi
pinned=${PG_PINNED_CPUS:-$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[-2:])))')}
uptime
status=0
python3 scripts/responsive.py --program "$program" --scenes "$scenes" --cpus "$pinned" \
  --label "pinned to two CPUs" || status=1
uptime
python3 scripts/responsive.py --program "$program" --scenes "$scenes" --label "every CPU" ||
  status=1
exit $status
