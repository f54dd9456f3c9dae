#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (clang, ASan+UBSan, in build-fuzz) and runs them:
#   scripts/fuzz.sh --list              the targets
#   scripts/fuzz.sh TARGET SECONDS      one target for SECONDS, starting from a copy of its seeds
#   scripts/fuzz.sh all SECONDS         every target in turn, SECONDS each
# A finding (a failed property, a crash, a sanitizer report, a slow or memory-hungry input) makes the exit
# status non-zero; its input is kept in BUILD/fuzz-findings/TARGET/ and the command that replays it is printed.
# Environment: KC_FUZZ_BUILD (build folder, default build-fuzz), KC_FUZZ_JOBS (build jobs, default all
# processors), KC_FUZZ_CMAKE_ARGS (extra configure arguments), KC_FUZZ_FLAGS (extra libFuzzer flags).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fuzz_dir=$root/tests/fuzz
build=${KC_FUZZ_BUILD:-$root/build-fuzz}
jobs=${KC_FUZZ_JOBS:-$(nproc)}

targets() {
  for source in "$fuzz_dir"/*_fuzz.cpp; do
    basename "$source" _fuzz.cpp
  done
}

usage() {
  sed -n '2,9s/^# \{0,1\}//p' "$0"
  echo "targets: $(targets | tr '\n' ' ')"
  exit "$1"
}

case "${1:-}" in
  --list) targets; exit 0 ;;
  -h|--help) usage 0 ;;
esac
[ $# -eq 2 ] || usage 2
[[ "$2" =~ ^[1-9][0-9]*$ ]] || { echo "fuzz.sh: SECONDS must be a whole number above 0, not '$2'" >&2; exit 2; }
seconds=$2
if [ "$1" = all ]; then
  mapfile -t chosen < <(targets)
elif [ -f "$fuzz_dir/$1_fuzz.cpp" ]; then
  chosen=("$1")
else
  echo "fuzz.sh: no target '$1'; the targets are: $(targets | tr '\n' ' ')" >&2
  exit 2
fi

"$root/scripts/install-deps.sh" --fuzz

# A folder configured with another compiler cannot be switched to clang; say so instead of failing later.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^KC_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "fuzz.sh: $build is no fuzzing build (KC_FUZZ is off there); remove it or set KC_FUZZ_BUILD" >&2
  exit 2
fi
# shellcheck disable=SC2086 # KC_FUZZ_CMAKE_ARGS is a list of arguments
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKC_FUZZ=ON \
  -DKC_BUILD_TESTS=OFF ${KC_FUZZ_CMAKE_ARGS:-} >/dev/null
build_targets=()
for name in "${chosen[@]}"; do
  build_targets+=("kc_fuzz_$name")
done
nice -n 10 cmake --build "$build" --parallel "$jobs" --target "${build_targets[@]}"

summary=()
found=0
for name in "${chosen[@]}"; do
  work=$build/fuzz-work/$name
  findings=$build/fuzz-findings/$name
  rm -rf "$work"
  mkdir -p "$work/corpus" "$findings"
  cp -R "$fuzz_dir/seeds/$name/." "$work/corpus/"
  program=$build/tests/fuzz/kc_fuzz_$name
  echo "== $name: ${seconds}s from $(find "$work/corpus" -type f | wc -l) seeds =="
  status=0
  # shellcheck disable=SC2086 # KC_FUZZ_FLAGS is a list of flags
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$program" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" ${KC_FUZZ_FLAGS:-} "$work/corpus" >"$work/log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$work/log" | tail -n 1)
  final=$(grep -E '^#[0-9]+' "$work/log" | tail -n 1 | grep -oE 'cov: [0-9]+|corp: [0-9]+' | tr '\n' ' ' || true)
  line="$name: ${runs:-?} runs in ${took:-?} s, ${final:-no coverage figures}"
  if [ "$status" -ne 0 ]; then
    found=1
    input=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$work/log" | tail -n 1)
    grep -E -A2 '^\*\*\* property failed' "$work/log" | head -n 3 || true
    grep -E 'runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|^SUMMARY' "$work/log" | head -n 4 || true
    echo "finding in $name (exit status $status); the whole log is $work/log"
    if [ -n "$input" ]; then
      echo "the input: $input"
      echo "replay it: $program $input"
    fi
    line="$line -- FINDING${input:+: $input}"
  fi
  echo "$line"
  summary+=("$line")
done

if [ ${#chosen[@]} -gt 1 ]; then
  echo "== summary =="
  printf '%s\n' "${summary[@]}"
fi
exit "$found"
