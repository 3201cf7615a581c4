# Sourced by the check scripts: `step NAME COMMAND...` runs one part and the script
# ends with what ran, how long each part took and, on a failure, which part failed.
# `note TEXT` adds a line under the last part (ctest's summary, say).
_steps_title=${_steps_title:-checks}
_steps_ran=()
_steps_current=""
_steps_started=$SECONDS

step() {
  _steps_current=$1
  shift
  _steps_index=${#_steps_ran[@]}
  _steps_t0=$SECONDS
  _steps_ran+=("")
  echo "== $_steps_current"
  "$@"
  _steps_ran[_steps_index]=$(printf '  %-52s %5d s' "$_steps_current" $((SECONDS - _steps_t0)))
  _steps_current=""
}

# `timed_step SECONDS NAME COMMAND...` is a step that CI may leave out: .ci/run gives
# the whole run PG_CI_SECONDS (from PG_CI_STARTED), and a step that would not fit in
# what is left by its cost on a small cold machine is skipped, loudly, so that the
# checks that ran still report instead of the run being cut off at the limit.
timed_step() {
  local cost=$1
  shift
  if [ -n "${PG_CI_STARTED:-}" ] && [ -n "${PG_CI_SECONDS:-}" ]; then
    local left=$((PG_CI_STARTED + PG_CI_SECONDS - $(date +%s)))
    if [ "$left" -lt "$cost" ]; then
      echo "== $1: SKIPPED, ${left} s of CI time left and it needs about ${cost} s"
      _steps_ran+=("$(printf '  %-52s SKIPPED (out of CI time)' "$1")")
      return 0
    fi
  fi
  step "$@"
}

note() {
  _steps_ran+=("      $*")
}

# Runs ctest in a build folder (further arguments go to ctest) and keeps its summary
# line for the end.
run_ctest() {
  local dir=$1 status=0
  shift
  (cd "$dir" && ctest --output-on-failure -j"$(nproc)" "$@") 2>&1 | tee "$dir/ctest.log" ||
    status=$?
  note "$(grep -E '^[0-9]+% tests passed' "$dir/ctest.log" || echo "(no ctest summary)")"
  return $status
}

_steps_summary() {
  local status=$?
  if [ -n "$_steps_current" ]; then
    _steps_ran[_steps_index]=$(printf '  %-52s %5d s  FAILED (exit status %d)' \
      "$_steps_current" $((SECONDS - _steps_t0)) "$status")
  fi
  echo
  echo "== $_steps_title: what ran"
  for line in "${_steps_ran[@]}"; do echo "$line"; done
  echo "  total $((SECONDS - _steps_started)) s"
}
trap _steps_summary EXIT
