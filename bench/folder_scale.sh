#!/usr/bin/env bash
# How the whole program scales with the size of the folder it works in: the
# small set (200 archives) converted by one `vornale '*.LZH'` in its folder,
# then the same set copied ten times into one folder (2,000 archives), and
# the time per archive of each.
#
#   bench/folder_scale.sh [BUILD_DIR]            time per archive, 200 and 2,000
#   bench/folder_scale.sh --strace [BUILD_DIR]   also stat and getdents64 calls per archive
#       (strace -f -c; in the big folder over 99 of its archives only, S0??_0.LZH)
#
# ROUNDS (default 3) runs per folder size, BIG_ROUNDS (default ROUNDS) for
# the big folder; the median is shown.
# Uses the corpus of bench/run.sh (made here the same way when missing).
set -euo pipefail

trace=no
if [[ ${1:-} == --strace ]]; then
  trace=yes
  shift
fi
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build=$(realpath -m "${1:-$repo/build}")
corpus=$here/corpus
small=$corpus/lzh/small

[[ -f $build/CMakeCache.txt ]] || cmake -S "$repo" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target vornale COMMAND.COM LHA.EXE PKZIP.EXE make_bench_corpus >/dev/null
if [[ ! -f $small/.complete ]]; then
  echo "Making the small set in $small (once)..."
  rm -rf "$corpus/src/small" "$small"
  "$build/bench/make_bench_corpus" "$corpus/src"
  mkdir -p "$small"
  for tree in "$corpus/src/small"/*; do
    (cd "$tree" && jlha aq "$small/$(basename "$tree").LZH" * >/dev/null 2>&1)
  done
  touch "$small/.complete"
fi

now() { date +%s%N; }

# Fills folder $1 with $2 copies of the small set (S001_0.LZH, ...).
fill() {
  local work=$1 copies=$2 i archive
  rm -rf "$work" && mkdir -p "$work"
  for ((i = 0; i < copies; i++)); do
    for archive in "$small"/*.LZH; do
      cp "$archive" "$work/$(basename "$archive" .LZH)_$i.LZH"
    done
  done
  cat "$work"/*.LZH >/dev/null
}

# One whole run in folder $1; prints the milliseconds per archive.
run_in() {
  local work=$1 count t0 t1
  count=$(find "$work" -maxdepth 1 -name '*.LZH' | wc -l)
  t0=$(now)
  (cd "$work" && VORNALE_DRIVES="C=$work" "$build/bin/vornale" '*.LZH' </dev/null >"$work.out") ||
    { echo "bench: vornale failed in $work" >&2; exit 1; }
  t1=$(now)
  [[ $(find "$work" -maxdepth 1 -name '*.ZIP' | wc -l) == "$count" ]] ||
    { echo "bench: not every archive converted in $work" >&2; exit 1; }
  awk -v ns=$((t1 - t0)) -v n="$count" 'BEGIN { printf "%.1f", ns / 1e6 / n }'
}

# The stat-like and getdents64 calls per archive of one run in folder $1
# over the archives matching $2.
trace_in() {
  local work=$1 spec=$2 count
  count=$(cd "$work" && find . -maxdepth 1 -name "$spec" | wc -l)
  (cd "$work" && VORNALE_DRIVES="C=$work" strace -f -c -o "$work.strace" \
    "$build/bin/vornale" "$spec" </dev/null >"$work.out")
  awk -v n="$count" '
    $NF ~ /^(stat|lstat|fstat|newfstatat|statx)$/ { stats += $4 }
    $NF == "getdents64" { dents += $4 }
    END { printf "%.0f stat, %.1f getdents64 per archive", stats / n, dents / n }' "$work.strace"
}

work=$corpus/scale-$$
echo "$(nproc) cores; $(date -u '+%Y-%m-%d %H:%M UTC'); $build"
for copies in 1 10; do
  times=() rounds=${ROUNDS:-3}
  [[ $copies == 1 ]] || rounds=${BIG_ROUNDS:-$rounds}
  for ((round = 0; round < rounds; round++)); do
    fill "$work" "$copies"
    times+=("$(run_in "$work")")
  done
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((${#times[@]} + 1) / 2))p")
  echo "$((copies * 200)) archives: ${median} ms per archive (runs: ${times[*]})"
  if [[ $trace == yes ]]; then
    fill "$work" "$copies"
    spec='*.LZH'
    [[ $copies == 1 ]] || spec='S0??_0.LZH'
    echo "$((copies * 200)) archives, $spec: $(trace_in "$work" "$spec")"
  fi
done
rm -rf "$work" "$work.out" "$work.strace"
