#!/usr/bin/env bash
# Builds and runs the libFuzzer targets (tools/fuzz/*_fuzz.cpp) with clang, which the
# normal g++ build does not use.
#   tools/fuzz/run.sh                 every target for 60 s each
#   tools/fuzz/run.sh json_parse 300  one target for 300 s
#   tools/fuzz/run.sh all 30          every target for 30 s each (CI's stage)
# Targets run side by side, as many at once as there are cores (FUZZ_JOBS sets it);
# each one's libFuzzer output goes to build/fuzz/logs/NAME.log and is shown when it fails.
# The build is the fuzz preset (tools/ferrolan.sh build fuzz: cmake --preset fuzz, then
# cmake --build --preset fuzz, installing clang first where it is missing), which links
# each target against the project's own libraries. Each target starts from its committed
# seeds in tools/fuzz/corpus/NAME and keeps what it finds new in build/fuzz/corpus/NAME.
# A crash, a failed check, a leak or a hang fails the script and prints the input, kept
# in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
export FERROLAN_INTERFACES=
name=${1:-all}
seconds=${2:-60}
out=build/fuzz

tools/ferrolan.sh build fuzz >&2

targets=()
if [ "$name" = all ]; then
  for source in tools/fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" _fuzz.cpp)")
  done
else
  [ -f "tools/fuzz/${name}_fuzz.cpp" ] || { echo "no fuzz target $name (tools/fuzz/${name}_fuzz.cpp)" >&2; exit 2; }
  targets=("$name")
fi

jobs=${FUZZ_JOBS:-$(nproc)}
mkdir -p "$out/logs"

# One target for the given time; its exit status is kept in logs/NAME.status.
run_target() {
  local target=$1
  local seeds=tools/fuzz/corpus/$target scratch=$out/corpus/$target findings=$out/findings/$target
  # Findings of an earlier run were printed then; the folder holds this run's alone.
  rm -rf "$findings"
  mkdir -p "$seeds" "$scratch" "$findings"
  local status=0
  "$out/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$scratch" "$seeds" > "$out/logs/$target.log" 2>&1 || status=$?
  echo "$status" > "$out/logs/$target.status"
}

echo "running ${#targets[@]} target(s) for $seconds s each, $jobs at a time" >&2
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  rm -f "$out/logs/$target.status"
  run_target "$target" &
done
wait

failed=()
for target in "${targets[@]}"; do
  status=$(cat "$out/logs/$target.status" 2>/dev/null || echo "no status")
  summary=$(grep -E "^stat::number_of_executed_units|cov: [0-9]+" "$out/logs/$target.log" | tail -1 || true)
  echo "$target: exit $status; $summary" >&2
  [ "$status" = 0 ] && continue
  failed+=("$target")
  tail -40 "$out/logs/$target.log" >&2
  for input in "$out/findings/$target"/*; do
    [ -f "$input" ] || continue
    echo "$target failed on $input ($(stat -c %s "$input") bytes):" >&2
    od -A d -t x1z -v "$input" | head -64 >&2
  done
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $out/findings/)" >&2
  exit 1
fi
