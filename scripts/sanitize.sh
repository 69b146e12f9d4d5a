#!/usr/bin/env bash
# Builds the whole project with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan and runs every test. Any sanitizer report fails, also one from a
# child process whose exit code a test does not look at: every report is written
# to build-asan/sanitizer-logs/ and printed at the end. ALINOR_JOBS=N limits the
# parallel build and test jobs (default: all cores).
set -euo pipefail
jobs=${ALINOR_JOBS:-$(nproc)}
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-asan
logs=$build/sanitizer-logs

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DALINOR_SANITIZE=ON -DALINOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"

rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:log_exe_name=1:log_path=$logs/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_exe_name=1:log_path=$logs/ubsan"
status=0
summary=$build/ctest-output.txt
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs") >"$summary" 2>&1 ||
  status=$?
# The whole output when a test failed, else its end.
if [ $status -ne 0 ]; then cat "$summary"; else tail -n 8 "$summary"; fi

if compgen -G "$logs/*" >/dev/null; then
  echo "Sanitizer reports (file name: sanitizer.program.process):"
  for log in "$logs"/*; do
    echo "--- $log ($(stat -c %s "$log") bytes)"
    cat "$log"
  done
  status=1
fi
exit $status
