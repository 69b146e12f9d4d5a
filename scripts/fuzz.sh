#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with ASan and UBSan) in build-fuzz and
# runs each for SECONDS (default 30) on a copy of its seed corpus, all at once.
#   ALINOR_FUZZ_RUNS=N    N runs per target from a fixed seed instead of SECONDS
# Fails when any target finds a crash, a sanitizer report or a broken promise;
# the input that did it is kept in build-fuzz/artifacts/TARGET/.
#   ALINOR_FUZZ_KEEP=DIR  keep the grown corpora in DIR/TARGET instead of a temp folder
#   ALINOR_JOBS=N         parallel build jobs (default: all cores)
set -euo pipefail
jobs=${ALINOR_JOBS:-$(nproc)}
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
build=$here/build-fuzz
targets=(fuzz_engine fuzz_tables fuzz_text_file fuzz_preferences)

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALINOR_BUILD_FUZZ=ON -DALINOR_BUILD_UI=OFF \
  -DALINOR_BUILD_TESTS=OFF -DALINOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

if [ -n "${ALINOR_FUZZ_KEEP:-}" ]; then
  work=$ALINOR_FUZZ_KEEP
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

# ALINOR_FUZZ_RUNS=N runs each target N times from a fixed seed instead, so
# that the same tree explores the same inputs on every machine.
if [ -n "${ALINOR_FUZZ_RUNS:-}" ]; then
  bound=(-runs="$ALINOR_FUZZ_RUNS" -seed=1)
  what="$ALINOR_FUZZ_RUNS runs from seed 1"
else
  bound=(-max_total_time="$seconds")
  what="${seconds} s"
fi

pids=()
for target in "${targets[@]}"; do
  mkdir -p "$work/$target" "$build/artifacts/$target"
  seeds=()
  if [ -n "${ALINOR_FUZZ_RUNS:-}" ]; then
    # The fuzzer would take a folder's files in the order the file system
    # lists them, which differs between machines: name the seeds in order.
    # Comparisons and memory searches would feed the mutator with addresses,
    # and a reload would depend on the time: leave them out.
    seeds=(-seed_inputs="$(find "$here/fuzz/corpus/$target" -type f | LC_ALL=C sort | paste -sd,)"
      -use_cmp=0 -use_memmem=0 -reload=0)
  else
    cp -n "$here/fuzz/corpus/$target/"* "$work/$target/"
  fi
  "$build/fuzz/$target" "$work/$target" "${seeds[@]}" "${bound[@]}" \
    -dict="$here/fuzz/purebasic.dict" -max_len=16384 \
    -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target/" >"$work/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target.log" | grep -o '[0-9]*$' || true)
    echo "$target: ${runs:-?} runs ($what), no fault"
  else
    failed=1
    echo "$target: FAULT (input kept in $build/artifacts/$target/)"
    # A target that ended some other way (killed, say) has no such line: show
    # its log's end instead, and go on to the other targets.
    grep -E -A12 'broken promise|ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error' \
      "$work/$target.log" | head -40 || tail -n 5 "$work/$target.log"
  fi
done
exit $failed
