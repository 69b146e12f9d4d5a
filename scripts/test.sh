#!/usr/bin/env bash
# Sets everything up, builds and runs every test: the whole suite, then the
# whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then each fuzz target for a bounded number of runs from a fixed seed
# (ALINOR_FUZZ_RUNS, default 100000), so that a tree always passes or fails alike.
# ALINOR_QUICK=1 runs the first stage only.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"

summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
(cd "$here/build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)") |
  tee "$summary"

if [ "${ALINOR_QUICK:-0}" != 1 ]; then
  echo "== The suite under AddressSanitizer and UndefinedBehaviorSanitizer"
  "$here/scripts/sanitize.sh"
  echo "== Fuzzing"
  ALINOR_FUZZ_RUNS=${ALINOR_FUZZ_RUNS:-100000} "$here/scripts/fuzz.sh"
fi
grep -E "tests passed|tests failed" "$summary" | tail -n 1
