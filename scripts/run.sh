#!/usr/bin/env bash
# Installs what building and running need, builds the program and starts it in the
# background, so closing the terminal leaves the wallpaper running.
#   run.sh [--foreground] [ARGS...]   --foreground: stay in the terminal, log there
set -euo pipefail
cd "$(dirname "$0")/.."
foreground=0
if [ "${1:-}" = "--foreground" ]; then
  foreground=1
  shift
fi
bash scripts/setup.sh run
build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPG_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target pellory-garden
program=$PWD/$build/pellory-garden

# Commands (render, status, ...) and a machine without a window system end by
# themselves: nothing to leave running.
if [ "$foreground" = 1 ] || [ $# -gt 0 ] ||
  { [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; }; then
  exec "$program" "$@"
fi

# A copy already running would only open its menu; the new build takes over instead.
if "$program" status >/dev/null 2>&1; then
  echo "run: quitting the running Pellory Garden first"
  "$program" quit >/dev/null 2>&1 || true
  for _ in $(seq 50); do
    "$program" status >/dev/null 2>&1 || break
    sleep 0.1
  done
fi

log_dir=${XDG_STATE_HOME:-$HOME/.local/state}/pellory-garden
mkdir -p "$log_dir"
log=$log_dir/run.log
setsid "$program" </dev/null >"$log" 2>&1 &
pid=$!
disown
# Running means owning the bus name; a start that fails says why in its log.
for _ in $(seq 300); do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "run: Pellory Garden ended at start; the end of its log ($log):" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
  "$program" status >/dev/null 2>&1 && break
  sleep 0.1
done
"$program" status >/dev/null 2>&1 ||
  echo "run: Pellory Garden (process $pid) does not answer on the session bus yet"
echo "Pellory Garden is running; its log: $log"
echo "Stop it with: $program quit"
