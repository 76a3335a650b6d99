#!/usr/bin/env bash
# How the whole program scales with the size of the folder it works in: the
# small set (200 archives) converted by one `vornale '*.LZH'` in its folder,
# then the same set copied into one folder as many times as a size needs
# (1,000 archives: five copies, 2,000: ten), and the time per archive of each
# with its ratio to the first size's.
#
#   bench/folder_scale.sh [OPTIONS] [BUILD_DIR]
#     --sizes N,N,...  folder sizes, multiples of 200 (default 200,1000,2000;
#                      25000 takes some 5 minutes a run)
#     --work DIR       makes the folders under DIR (e.g. a tmpfs, to leave the
#                      disk out) instead of under bench/corpus
#     --strace         also stat and getdents64 calls per archive (strace -f -c;
#                      in a bigger folder over 99 of its archives only, S0??_0.LZH)
#
# With GNU time (/usr/bin/time) each run also gives its CPU time and page
# faults per archive, the program's and its tools': on a shared machine the
# CPU time tells growth through a run where the wall time varies with the
# load.
# ROUNDS (default 3) runs per folder size, BIG_ROUNDS (default ROUNDS) for
# the sizes after the first; the median is shown. The sizes of one round are
# run one after the other, round after round, so that a change of the
# machine's load falls on every size alike.
# Uses the corpus of bench/run.sh (made here the same way when missing).
set -euo pipefail

trace=no sizes=200,1000,2000 work_root=
while [[ $# -gt 0 ]]; do
  case $1 in
    --strace) trace=yes; shift ;;
    --sizes) sizes=$2; shift 2 ;;
    --work) work_root=$2; shift 2 ;;
    *) break ;;
  esac
done
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build=$(realpath -m "${1:-$repo/build}")
IFS=, read -r -a size_list <<<"$sizes"
for size in "${size_list[@]}"; do
  [[ $size =~ ^[0-9]+$ && $size -gt 0 && $((size % 200)) == 0 ]] ||
    { echo "bench: $size: the sizes are multiples of 200" >&2; exit 2; }
done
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

# One whole run in folder $1; prints the milliseconds per archive, and with
# GNU time the CPU milliseconds (user and system, the program and every
# process it started) and page faults per archive, as "ms/cpu/faults".
run_in() {
  local work=$1 count t0 t1 timer=()
  count=$(find "$work" -maxdepth 1 -name '*.LZH' | wc -l)
  [[ -x /usr/bin/time ]] && timer=(/usr/bin/time -f '%U %S %R' -o "$work.time")
  t0=$(now)
  (cd "$work" && VORNALE_DRIVES="C=$work" "${timer[@]}" "$build/bin/vornale" '*.LZH' </dev/null >"$work.out") ||
    { echo "bench: vornale failed in $work" >&2; exit 1; }
  t1=$(now)
  [[ $(find "$work" -maxdepth 1 -name '*.ZIP' | wc -l) == "$count" ]] ||
    { echo "bench: not every archive converted in $work" >&2; exit 1; }
  awk -v ns=$((t1 - t0)) -v n="$count" 'BEGIN { printf "%.1f", ns / 1e6 / n }'
  [[ ${#timer[@]} == 0 ]] || awk -v n="$count" 'END { printf "/%.1f/%.0f", ($1 + $2) * 1e3 / n, $3 / n }' "$work.time"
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

if [[ -n $work_root ]]; then
  mkdir -p "$work_root"
  work=$(realpath "$work_root")/scale-$$
else
  work=$corpus/scale-$$
fi
trap 'rm -rf "$work" "$work.out" "$work.strace" "$work.time"' EXIT
echo "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); $(date -u '+%Y-%m-%d %H:%M UTC'); $build; in $(dirname "$work")"
rounds=${ROUNDS:-3}
big_rounds=${BIG_ROUNDS:-$rounds}
declare -A times
for ((round = 0; round < (rounds > big_rounds ? rounds : big_rounds); round++)); do
  for ((i = 0; i < ${#size_list[@]}; i++)); do
    size=${size_list[i]}
    if ((i == 0 ? round >= rounds : round >= big_rounds)); then continue; fi
    fill "$work" $((size / 200))
    times[$size]+="$(run_in "$work") "
  done
done
first=
# The median of field $1 ("ms/cpu/faults") of the runs given after it.
median_of() {
  local field=$1
  shift
  printf '%s\n' "$@" | cut -d/ -f"$field" | sort -n | sed -n "$((($# + 1) / 2))p"
}
first=
for size in "${size_list[@]}"; do
  read -r -a runs <<<"${times[$size]}"
  median=$(median_of 1 "${runs[@]}")
  cpu=$(median_of 2 "${runs[@]}") faults=$(median_of 3 "${runs[@]}")
  [[ -n $first ]] || first_cpu=$cpu first=$median
  awk -v size="$size" -v m="$median" -v f="$first" -v base="${size_list[0]}" -v runs="${runs[*]}" \
    -v cpu="$cpu" -v first_cpu="$first_cpu" -v faults="$faults" 'BEGIN {
    printf "%d archives: %s ms per archive, whole run %.2f times the %d", size, m, m / f * size / base, base
    if (cpu != "") printf "; CPU %s ms, %s page faults per archive, CPU of the run %.2f times", cpu, faults,
      cpu / first_cpu * size / base
    printf " (runs, ms/cpu/faults: %s)\n", runs }'
  if [[ $trace == yes ]]; then
    fill "$work" $((size / 200))
    spec='*.LZH'
    [[ $size == 200 ]] || spec='S0??_0.LZH'
    echo "$size archives, $spec: $(trace_in "$work" "$spec")"
  fi
done
