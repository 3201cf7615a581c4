#!/usr/bin/env bash
# Runs one test binary with HOME and every XDG folder in a fresh temporary folder, so
# no test can read or write a real settings file, autostart entry or lock.
set -u
home=$(mktemp -d "${TMPDIR:-/tmp}/pg-test-home-XXXXXX") || exit 125
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/state" "$home/runtime"
chmod 700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/runtime"
"$@"
