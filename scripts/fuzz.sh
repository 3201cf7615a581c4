#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) in build/fuzz and runs one for
# SECONDS, or every target for SECONDS each with "all"; what follows goes to
# libFuzzer as it stands (longer inputs, a number of runs):
#   scripts/fuzz.sh settings 600
#   scripts/fuzz.sh all 30
#   scripts/fuzz.sh settings 36000 -max_len=1000000 -runs=10000000
# Seeds come from fuzz/corpus/NAME (never written; NAME_decode reads NAME's); what the
# fuzzer learns is kept in build/fuzz/corpus/NAME, findings in build/fuzz/findings/.
# Exit status 1 on a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh NAME|all SECONDS [LIBFUZZER_FLAG...]" >&2
  exit 2
fi
name=$1
seconds=$2
shift 2
extra=("$@")
build=build/fuzz
targets=()
for f in fuzz/*_fuzz.cpp; do
  t=$(basename "$f" _fuzz.cpp)
  if [ "$name" = all ] || [ "$name" = "$t" ]; then targets+=("$t"); fi
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no target '$name' (fuzz/*_fuzz.cpp)" >&2
  exit 2
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPG_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
build_targets=()
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build "$build" -j"$(nproc)" --target "${build_targets[@]}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  findings="$build/findings"
  mkdir -p "$work" "$findings"
  echo "fuzz: $t for ${seconds}s"
  if ! "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/$t-" ${extra[@]+"${extra[@]}"} \
    "$work" "fuzz/corpus/${t%_decode}" \
    2>"$build/fuzz-$t.log"; then
    echo "fuzz: $t FOUND something; see $build/fuzz-$t.log and $findings/" >&2
    tail -40 "$build/fuzz-$t.log" >&2
    status=1
  fi
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/fuzz-$t.log" |
    sed "s/^/fuzz: $t /" || true
done
exit $status
