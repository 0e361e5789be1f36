#!/usr/bin/env bash
# Builds the fuzz targets with clang-19 and libFuzzer (address and undefined
# behaviour sanitizers on) into build-sanitized/, beside the sanitized tests,
# and runs each for a while from its checked-in seeds, as many side by side
# as there are cores. Fails on any finding; the input that found it is kept
# in build-sanitized/findings/.
#   FUZZ_SECONDS  how long each target runs (default: 60 on 8 cores or more,
#                 5 s less for each core fewer, at least 30)
#   FUZZ_TARGETS  the targets to run (default: every target of tests/fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/machine.sh
default_seconds=$((60 - 5 * (8 - cores)))
((default_seconds <= 60)) || default_seconds=60
((default_seconds >= 30)) || default_seconds=30
seconds="${FUZZ_SECONDS:-$default_seconds}"

./scripts/build-sanitized.sh corvanta_fuzz

read -r -a targets <<<"${FUZZ_TARGETS:-$(tr '\n' ' ' <build-sanitized/tests/fuzz/targets.txt)}"
mkdir -p build-sanitized/findings build-sanitized/logs
# clang-19's debug information needs its own symbolizer for readable reports.
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# Each target in the background, its exit status in logs/<target>.rc; at
# most one target a core.
running=0
for t in "${targets[@]}"; do
  if ((running >= cores)); then
    wait -n || true
    running=$((running - 1))
  fi
  # New inputs go to a work corpus in the build folder; the seeds stay as checked in.
  mkdir -p "build-sanitized/corpus/$t"
  dict=()
  [ -f "tests/fuzz/$t.dict" ] && dict=("-dict=tests/fuzz/$t.dict")
  rm -f "build-sanitized/logs/$t.rc"
  (
    status=0
    "build-sanitized/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
      -print_final_stats=1 -artifact_prefix="build-sanitized/findings/$t-" "${dict[@]}" \
      "build-sanitized/corpus/$t" "tests/fuzz/corpus/$t" >"build-sanitized/logs/$t.log" 2>&1 || status=$?
    echo "$status" >"build-sanitized/logs/$t.rc"
  ) &
  running=$((running + 1))
done
wait

passed=0 failed=0
for t in "${targets[@]}"; do
  if [ "$(cat "build-sanitized/logs/$t.rc" 2>/dev/null)" = 0 ]; then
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
