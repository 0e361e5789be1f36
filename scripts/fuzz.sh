#!/usr/bin/env bash
# Builds the fuzz targets with clang-19 and libFuzzer (address and undefined
# behaviour sanitizers on) into build-sanitized/, beside the sanitized tests,
# and runs each for a while, all at once, from its checked-in seeds. Fails
# on any finding; the input that found it is kept in build-sanitized/findings/.
#   FUZZ_SECONDS  how long each target runs (default 60)
#   FUZZ_TARGETS  the targets to run (default: every target of tests/fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"

./scripts/configure-sanitized.sh
cmake --build build-sanitized --target corvanta_fuzz

read -r -a targets <<<"${FUZZ_TARGETS:-$(tr '\n' ' ' <build-sanitized/tests/fuzz/targets.txt)}"
mkdir -p build-sanitized/findings build-sanitized/logs
# clang-19's debug information needs its own symbolizer for readable reports.
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

declare -A pids
for t in "${targets[@]}"; do
  # New inputs go to a work corpus in the build folder; the seeds stay as checked in.
  mkdir -p "build-sanitized/corpus/$t"
  dict=()
  [ -f "tests/fuzz/$t.dict" ] && dict=("-dict=tests/fuzz/$t.dict")
  "build-sanitized/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="build-sanitized/findings/$t-" "${dict[@]}" \
    "build-sanitized/corpus/$t" "tests/fuzz/corpus/$t" >"build-sanitized/logs/$t.log" 2>&1 &
  pids[$t]=$!
done

passed=0 failed=0
for t in "${targets[@]}"; do
  if wait "${pids[$t]}"; then
    passed=$((passed + 1))
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-sanitized/logs/$t.log")
    echo "fuzz $t: no finding in ${seconds}s (${runs:-?} runs)"
  else
    failed=$((failed + 1))
    echo "fuzz $t: FINDING (log build-sanitized/logs/$t.log, input in build-sanitized/findings/)" >&2
    tail -n 60 "build-sanitized/logs/$t.log" >&2
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
