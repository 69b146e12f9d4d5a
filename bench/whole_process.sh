#!/usr/bin/env bash
# Whole-process timing of alinor-format: the generated 10 MB corpus split into
# 1,000 files, read by cat, checked with -j 1 and with -j of all cores; then
# each generated input (realistic code, one 10 MB line, short lines, and
# 50 MB of realistic code) through standard input, with the peak memory of
# alinor-format and of the desktop program's file job on each.
# Usage: bench/whole_process.sh [ALINOR_FORMAT [WORK_DIR [RUNS]]]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
exe=$(realpath "${1:-$here/../build/cli/alinor-format}")
job=$(dirname "$exe")/../bench/alinor_file_job_run
work=${2:-$here/data/whole_process}
runs=${3:-10}
cores=$(nproc)
corpus=$work/corpus
if [[ ! -x $exe ]]; then
  echo "no alinor-format at $exe: build it first" >&2
  exit 2
fi

make_corpus() {
  if [[ $(find "$corpus" -name '*.pb' 2>/dev/null | wc -l) -eq 1000 ]]; then
    return
  fi
  python3 "$here/generate_corpus.py" "$work/generated" 10
  rm -rf "$corpus"
  mkdir -p "$corpus"
  python3 - "$work/generated/realistic.pb" "$corpus" <<'EOF'
import os, sys
# Cut at line boundaries where a top-level unit begins, so that every part is
# a whole file of its own, each part near a thousandth of the bytes.
data = open(sys.argv[1], "rb").read()
lines = data.split(b"\r\n")
starts = (b"Procedure", b"Structure", b"DataSection", b"Macro", b"CompilerIf")
offsets, boundaries, offset = [], [], 0
for i, line in enumerate(lines):
    offsets.append(offset)
    offset += len(line) + 2
    if i > 0 and lines[i - 1] == b"" and line.startswith(starts):
        boundaries.append(i)
cuts, j = [0], 0
for k in range(1, 1000):
    while offsets[boundaries[j]] < k * len(data) / 1000 and len(boundaries) - j > 1000 - k:
        j += 1
    cuts.append(boundaries[j])
    j += 1
cuts.append(len(lines))
for n in range(1000):
    with open(os.path.join(sys.argv[2], "part%04d.pb" % n), "wb") as f:
        f.write(b"\r\n".join(lines[cuts[n]:cuts[n + 1]]))
EOF
}

# Mean wall time in seconds of a command run $runs times.
time_loop() {
  local total=0 start end
  bash -c "$1" >/dev/null 2>&1 || true
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    bash -c "$1" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    total=$((total + end - start))
  done
  python3 -c "print($total / $runs / 1e9)"
}

time_hyperfine() {
  local json=$work/hyperfine.json
  hyperfine --warmup 2 --runs "$runs" --ignore-failure --style basic --export-json "$json" \
    "$@" >&2
  python3 -c "import json,sys; [print(r['mean']) for r in json.load(open(sys.argv[1]))['results']]" "$json"
}

peak_kib() {
  { /usr/bin/time -v bash -c "$1" 2>&1 >/dev/null || true; } |
    awk -F': ' '/Maximum resident/ {print $2}'
}

make_corpus
cd "$corpus"
cat_cmd="cat part*.pb"
one_cmd="'$exe' --check -j 1 ."
all_cmd="'$exe' --check -j $cores ."
bytes=$(cat part*.pb | wc -c)
echo "corpus: $(ls part*.pb | wc -l) files, $bytes bytes; $cores cores; $runs runs each"

if command -v hyperfine >/dev/null; then
  mapfile -t means < <(time_hyperfine "$cat_cmd" "$one_cmd" "$all_cmd")
else
  means=("$(time_loop "$cat_cmd")" "$(time_loop "$one_cmd")" "$(time_loop "$all_cmd")")
fi

python3 - "$bytes" "$cores" "${means[@]}" \
  "$(peak_kib "$cat_cmd")" "$(peak_kib "$one_cmd")" "$(peak_kib "$all_cmd")" <<'EOF'
import sys
size, cores = int(sys.argv[1]), int(sys.argv[2])
cat, one, every = map(float, sys.argv[3:6])
peaks = sys.argv[6:9]
for name, t, peak in (("cat", cat, peaks[0]), ("--check -j 1", one, peaks[1]),
                      ("--check -j %d" % cores, every, peaks[2])):
    print("%-16s %8.1f ms %8.1f MB/s  peak %s KiB" % (name, t * 1e3, size / t / 1e6, peak))
print("-j 1 / cat:        %.2f (target at most 3)" % (one / cat))
print("-j 1 / -j %d:      %.2f (target at least %.1f)" % (cores, one / every, cores / 2))
EOF

# One input at a time through standard input: the median time of the runs,
# and the peak resident memory against the input's size, for alinor-format
# and for the file job (on a copy, formatted in place).
median_time() {
  local times=() i start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    bash -c "$1" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    times+=($((end - start)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{t[NR] = $1} END {print t[int((NR + 1) / 2)] / 1e9}'
}

generated=$work/generated
if [[ ! -f $generated/realistic_50mb.pb ]]; then
  for i in 1 2 3 4 5; do cat "$generated/realistic.pb"; printf '\r\n'; done \
    >"$generated/realistic_50mb.pb"
fi
echo
echo "through standard input (--check -), median of $runs runs; peak resident memory / input size"
realistic_ns=""
for name in realistic one_line short_lines realistic_50mb; do
  input=$generated/$name.pb
  size=$(stat -c %s "$input")
  seconds=$(median_time "'$exe' --check - < '$input'")
  peak=$(peak_kib "'$exe' --check - < '$input'")
  job_peak="-"
  if [[ -x $job ]]; then
    cp "$input" "$work/job_copy.pb"
    job_peak=$(peak_kib "'$job' '$work/job_copy.pb'")
    rm -f "$work/job_copy.pb"
  fi
  python3 - "$name" "$size" "$seconds" "$peak" "$job_peak" "$realistic_ns" <<'EOF2'
import sys
name, size, seconds, peak, job_peak, base = sys.argv[1:7]
size, seconds = int(size), float(seconds)
per_byte = seconds / size * 1e9
ratio = "" if not base else "  %.2f x the time per byte of realistic code" % (per_byte / float(base))
job = "-" if job_peak == "-" else "%.2f" % (int(job_peak) * 1024 / size)
print("%-15s %6.1f MB/s  peak %.2f (alinor-format) %s (file job)%s"
      % (name, size / seconds / 1e6, int(peak) * 1024 / size, job, ratio))
EOF2
  if [[ $name == realistic ]]; then
    realistic_ns=$(python3 -c "print($seconds / $size * 1e9)")
  fi
done
