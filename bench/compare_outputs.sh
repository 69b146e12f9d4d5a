#!/usr/bin/env bash
# Same bytes: formats the golden sources, the benchmark corpora and the fuzz
# corpora with a reference alinor-format and with this build, in every
# --line-endings mode and a few --indent values, through standard input and
# through paths, and fails on any difference in standard output, standard
# error or exit code.
# Usage: bench/compare_outputs.sh REFERENCE_ALINOR_FORMAT [NEW_ALINOR_FORMAT]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
ref=$(realpath "${1:?usage: compare_outputs.sh REFERENCE [NEW]}")
new=$(realpath "${2:-$root/build/cli/alinor-format}")
for exe in "$ref" "$new"; do
  [[ -x $exe ]] || { echo "no alinor-format at $exe" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No configuration from the user's folders: the built-in tables, or --config.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

corpus=$here/data
if [[ ! -f $corpus/realistic.pb ]]; then
  python3 "$here/generate_corpus.py" "$corpus" 10 >/dev/null
fi
inputs=("$root"/tests/golden/*.pb "$corpus"/realistic.pb "$corpus"/one_line.pb
  "$corpus"/short_lines.pb)
for f in "$root"/fuzz/corpus/*/*; do
  [[ -f $f ]] && inputs+=("$f")
done
# Copies under one folder, so that both programs name them alike.
tree=$work/tree
mkdir -p "$tree"
n=0
for f in "${inputs[@]}"; do
  cp "$f" "$tree/$(printf '%03d' $n)_$(basename "$f").pb"
  n=$((n + 1))
done

failures=0 runs=0
# run EXE OUT_PREFIX ARGS... < input: stdout, stderr and exit code into files.
run() {
  local exe=$1 out=$2
  shift 2
  local rc=0
  (cd "$tree" && "$exe" "$@") >"$out.out" 2>"$out.err" || rc=$?
  echo "$rc" >"$out.rc"
}
same() {
  local label=$1
  shift
  runs=$((runs + 1))
  run "$ref" "$work/a" "$@" <"${stdin:-/dev/null}" &
  run "$new" "$work/b" "$@" <"${stdin:-/dev/null}"
  wait
  local part
  for part in out err rc; do
    if ! cmp -s "$work/a.$part" "$work/b.$part"; then
      echo "DIFFERENT $part: $label: $*" >&2
      failures=$((failures + 1))
    fi
  done
}

modes=(crlf lf keep)
indents=(tab 2 4)
for f in "$tree"/*.pb; do
  name=$(basename "$f")
  sizes=("${indents[@]}")
  # The 10 MB corpora take every line-end mode but one indentation.
  [[ $(stat -c %s "$f") -gt 1000000 ]] && sizes=(tab)
  for mode in "${modes[@]}"; do
    for ind in "${sizes[@]}"; do
      stdin=$f same "$name" --line-endings "$mode" --indent "$ind" --assume-filename "$name"
    done
  done
  stdin=$f same "$name" --config "$root/assets/config" --assume-filename "$name"
  stdin=$f same "$name" --lines 2:5 --assume-filename "$name"
done
stdin=
for mode in "${modes[@]}"; do
  same "tree" --check -j 1 --line-endings "$mode" .
  same "tree" --check -j 4 --line-endings "$mode" .
  same "tree" --diff -j 3 --line-endings "$mode" --indent 3 .
done
same "tree" -j 2 --config "$root/assets/config" .

echo "$runs comparisons over ${#inputs[@]} inputs: $failures differences"
[[ $failures -eq 0 ]]
