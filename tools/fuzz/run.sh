#!/usr/bin/env bash
# Builds and runs the libFuzzer targets (tools/fuzz/*_fuzz.cpp) with clang, which the
# normal g++ build does not use. Not part of the CI tests.
#   tools/fuzz/run.sh                 every target for 60 s each
#   tools/fuzz/run.sh json_parse 300  one target for 300 s
# Each target is compiled together with the sources of sdk/ and engine/*/.
set -euo pipefail
cd "$(dirname "$0")/../.."
export FERROLAN_INTERFACES=
seconds=${2:-60}
out=build/fuzz
mkdir -p "$out"
mapfile -t sources < <(ls sdk/*.cpp engine/*/*.cpp 2>/dev/null | grep -v '_win32\.cpp$')

targets=()
if [ $# -ge 1 ]; then
  targets=("tools/fuzz/$1_fuzz.cpp")
else
  targets=(tools/fuzz/*_fuzz.cpp)
fi

for target in "${targets[@]}"; do
  name=$(basename "$target" _fuzz.cpp)
  echo "building $name" >&2
  clang++ -std=c++20 -O1 -g -I. -fsanitize=fuzzer,address,undefined \
    "$target" "${sources[@]}" -lssl -lcrypto -lpthread -o "$out/$name"
  mkdir -p "$out/$name-corpus"
  echo "running $name for $seconds s" >&2
  "$out/$name" -max_total_time="$seconds" -print_final_stats=1 "$out/$name-corpus"
done
