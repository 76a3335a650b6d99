#!/usr/bin/env bash
# The whole-program benchmark: `vornale '*.LZH'` over a folder of archives,
# against the tools a user would pick instead (bsdtar straight from each LZH
# archive; 7-Zip extracting then packing), on all cores and on two, with the
# ZIP bytes each makes; then folders side by side, the scaling rows and the
# peak memory. Prints markdown tables (see bench/README.md).
#
#   bench/run.sh [OPTIONS] [BUILD_DIR]      (default BUILD_DIR: build)
#     --quick         one run of each instead of the median of three
#     --only LIST     sections, comma separated, of: small big parallel scaling memory huge tree
#                     syscalls (default: all but huge, tree and syscalls); scaling is folder
#                     (2,000 archives) and trees (5,000 files, 200 folders deep), which may be
#                     asked for alone; tree is a tree of 100 folders holding 2,000 archives
#                     (TREE_PER_FOLDER archives a folder, 20 by default) converted four ways,
#                     turn about (with --against, the other build's one run and recipe too),
#                     and a folder of 25,000 archives converted by one run (TREE_MANY copies
#                     of the small set, 125 by default; 0 leaves it out);
#                     syscalls counts the system calls of one run over the small set's first
#                     SYSCALL_ARCHIVES archives (default 50) with strace -f -c
#     --cores LIST    all, 2 or all,2 (default): the main table's core counts
#     --huge          adds huge: the memory of an archive holding one 2 GB file (slow)
#                     (memory: each program's peak over the shapes of bench/make_corpus.cc)
#     --against DIR   the main table also times the vornale of another build (DIR/bin),
#                     taking turns with this one: a change measured under the same load
#     --levels        the whole program with no PKZIP option and with each of -e0, -es, -ef,
#                     -en and -ex (through the PKZIP variable), on both sets and each core
#                     count, beside bsdtar and 7-Zip: time and ZIP bytes, and their ratios
#     --tool-levels   PKZIP.EXE alone over the source trees at libdeflate levels 1-12
#     --work DIR      where the timed folders go (default bench/corpus/work): another file
#                     system, e.g. a tmpfs or an ext4 with its journal, for every converter alike
#
# `./dev bench [OPTIONS]` installs what the benchmark needs, builds, and runs this.
# The corpus is made once into bench/corpus/ (ignored by git) by make_bench_corpus
# from a fixed seed and packed by jlha with -lh5-. Every timed run starts on a
# fresh copy of its folder, flushed to disk first.
set -euo pipefail

runs=3
sections=small,big,parallel,folder,trees,memory
cores_list=all,2
mode=compare
against=
work=
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --quick) runs=1 ;;
    --only) sections=${2//scaling/folder,trees}; shift ;;
    --cores) cores_list=$2; shift ;;
    --huge) sections+=,huge ;;
    --against) against=$(realpath "$2")/bin/vornale; shift ;;
    --levels) mode=levels ;;
    --tool-levels) mode=tool-levels ;;
    --work) work=$(realpath -m "$2")/vornale-bench; shift ;;
    *) echo "bench: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build=$(realpath -m "${1:-$repo/build}")
corpus=$here/corpus
work=${work:-$corpus/work}
wanted() { [[ ,$sections, == *,$1,* ]]; }
on_cores() { [[ ,$cores_list, == *,$1,* ]]; }

tools=(jlha bsdtar 7z unzip taskset /usr/bin/time)
if wanted tree; then tools+=(parallel); fi
wanted syscalls && tools+=(strace)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (./dev bench installs it)" >&2; exit 1; }
done
[[ -f $build/CMakeCache.txt ]] || cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target vornale COMMAND.COM LHA.EXE PKZIP.EXE make_bench_corpus >/dev/null
vornale=$build/bin/vornale
pkzip=$build/bin/PKZIP.EXE

# Packs each tree below $corpus/src/$1 into $corpus/lzh/$1/NAME.LZH.
pack_trees() {
  mkdir -p "$corpus/lzh/$1"
  for tree in "$corpus/src/$1"/*; do
    (cd "$tree" && jlha aq "$corpus/lzh/$1/$(basename "$tree").LZH" * >/dev/null 2>&1)
  done
}

# Makes a part of the corpus once: "" (small and big), scaling or huge.
make_corpus() {
  local part=${1:-sets}
  [[ -f $corpus/lzh/.complete-$part && ($part != scaling || -f $corpus/lzh/deep/D90.LZH) ]] && return
  echo "Making the $part corpus in $corpus (once)..." >&2
  case $part in
    sets) rm -rf "$corpus/src/small" "$corpus/src/big" "$corpus/lzh/small" "$corpus/lzh/big"
          "$build/bench/make_bench_corpus" "$corpus/src"; pack_trees small; pack_trees big ;;
    scaling) rm -rf "$corpus/src/many" "$corpus/src/deep"
          "$build/bench/make_bench_corpus" "$corpus/src" scaling; pack_trees many; pack_trees deep ;;
    huge) "$build/bench/make_bench_corpus" "$corpus/src" huge; pack_trees huge; rm -rf "$corpus/src/huge" ;;
    shapes) rm -rf "$corpus/src/shapes" "$corpus/lzh/shapes"
          "$build/bench/make_bench_corpus" "$corpus/src" shapes
          for shape in "$corpus/src/shapes"/*; do  # one folder each, for the table's rows
            name=$(basename "$shape"); mkdir -p "$corpus/lzh/shapes/${name,,}"
            (cd "$shape" && jlha aq "$corpus/lzh/shapes/${name,,}/$name.LZH" * >/dev/null 2>&1)
          done
          rm -rf "$corpus/src/shapes" ;;
  esac
  touch "$corpus/lzh/.complete-$part"
}

now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.2f", ns / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ratio3() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
per_archive() {  # ns count unit(ms|s)
  awk -v ns="$1" -v n="$2" -v unit="$3" 'BEGIN { printf unit == "s" ? "%.2f" : "%.1f", ns / n / (unit == "s" ? 1e9 : 1e6) }'
}
bytes_of() { find "$1" -maxdepth 1 -iname "*.$2" -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }'; }
pin() { if [[ $1 == 2 ]]; then taskset -c 0,1 "${@:2}"; else "${@:2}"; fi; }

# A fresh copy of the archives in $1 (files, or folders of them) as folder $2, on disk.
fresh_copy() {
  rm -rf "$2" && mkdir -p "$2" && cp -r "$1"/. "$2"/ && sync -f "$2"
}

# The whole program over folder $2 on $1 cores (all or 2), PKZIP.EXE's
# options $4 (none by default, whatever the caller's PKZIP); prints the
# nanoseconds.
run_ours() {
  local cores=$1 dir=$2 program=${3:-$vornale} options=${4:-} t0 t1
  t0=$(now)
  (cd "$dir" && VORNALE_DRIVES="C=$dir" PKZIP="$options" pin "$cores" "$program" '*.LZH' </dev/null >"$dir.screen") ||
    { echo "bench: vornale failed in $dir" >&2; exit 1; }
  t1=$(now)
  echo $((t1 - t0))
}

# Every archive converted and sound: no LZH left, one tested ZIP per archive.
check_ours() {
  local dir=$1 count=$2 zip
  if [[ -n $(find "$dir" -maxdepth 1 -iname '*.LZH' -print -quit) ]]; then
    echo "bench: LZH archives left in $dir (see $dir.screen)" >&2; exit 1
  fi
  [[ $(find "$dir" -maxdepth 1 -iname '*.ZIP' | wc -l) == "$count" ]] ||
    { echo "bench: not one ZIP per archive in $dir" >&2; exit 1; }
  for zip in "$dir"/*.ZIP; do
    unzip -tqq "$zip" >/dev/null || { echo "bench: $zip does not test sound" >&2; exit 1; }
  done
}

run_bsdtar() {
  local cores=$1 dir=$2 t0 t1 archive
  t0=$(now)
  for archive in "$dir"/*.LZH; do
    pin "$cores" bsdtar -cf "${archive%.LZH}.zip" --format zip "@$archive"
  done
  t1=$(now)
  echo $((t1 - t0))
}

run_7zip() {
  local cores=$1 dir=$2 t0 t1 archive
  t0=$(now)
  for archive in "$dir"/*.LZH; do
    pin "$cores" 7z x -y -bd -o"$dir/x" "$archive" >/dev/null
    (cd "$dir/x" && pin "$cores" 7z a -tzip -bd "${archive%.LZH}.zip" ./* >/dev/null)
    rm -rf "$dir/x"
  done
  t1=$(now)
  echo $((t1 - t0))
}

table=()   # the main table's rows
small_ns=  # the small set on all cores, for the rows below

# The system calls of one whole run over the first $1 archives of the small
# set (every process and thread, strace -f -c): a row per call, per archive,
# the most frequent first, failing calls in their own column.
syscall_rows() {
  local count=$1 dir=$work/syscalls
  rm -rf "$dir" && mkdir -p "$dir"
  find "$corpus/lzh/small" -maxdepth 1 -name '*.LZH' | sort | head -n "$count" | xargs cp -t "$dir"
  sync -f "$dir"
  (cd "$dir" && VORNALE_DRIVES="C=$dir" strace -f -c -o "$dir.strace" "$vornale" '*.LZH' </dev/null >"$dir.screen") ||
    { echo "bench: vornale failed in $dir" >&2; exit 1; }
  check_ours "$dir" "$count"
  awk -v n="$count" '
    $1 ~ /^[0-9.]+$/ && NF >= 5 {
      name = $NF; calls = $4; errors = (NF == 6 ? $5 : 0)
      if (name == "total") { total = calls; total_errors = errors; next }
      printf "%s %d %d\n", name, calls, errors
    }
    END { printf "~total %d %d\n", total, total_errors }' "$dir.strace" |
    sort -k2,2nr | awk -v n="$count" '{
      name = $1 == "~total" ? "**all**" : $1
      failing = ($3 > 0) ? sprintf("%.1f", $3 / n) : ""
      printf "| %s | %.1f | %s |\n", name, $2 / n, failing
    }'
  rm -rf "$dir" "$dir.strace" "$dir.screen"
}

# One set on one core count: the three converters in turn, $runs times each.
compare_set() {
  local set=$1 cores=$2 unit=ms src=$corpus/lzh/$1 count lzh i
  [[ $set == big ]] && unit=s
  count=$(find "$src" -maxdepth 1 -name '*.LZH' | wc -l)
  lzh=$(bytes_of "$src" LZH)
  local ours=() tar=() sz=() other=() ours_zip tar_zip sz_zip
  local ns
  for ((i = 0; i < runs; i++)); do
    fresh_copy "$src" "$work/ours"; ns=$(run_ours "$cores" "$work/ours"); ours+=("$ns")
    if [[ -n $against ]]; then
      fresh_copy "$src" "$work/other"; ns=$(run_ours "$cores" "$work/other" "$against"); other+=("$ns")
    fi
    fresh_copy "$src" "$work/tar"; ns=$(run_bsdtar "$cores" "$work/tar"); tar+=("$ns")
    fresh_copy "$src" "$work/7z"; ns=$(run_7zip "$cores" "$work/7z"); sz+=("$ns")
  done
  check_ours "$work/ours" "$count"
  ours_zip=$(bytes_of "$work/ours" ZIP); tar_zip=$(bytes_of "$work/tar" zip); sz_zip=$(bytes_of "$work/7z" zip)
  local o t s
  o=$(median "${ours[@]}"); t=$(median "${tar[@]}"); s=$(median "${sz[@]}")
  [[ $set == small && $cores == all ]] && small_ns=$o
  local label="$set ($count): $unit per archive"
  [[ $cores == 2 ]] && label+=", 2 cores" || label+=", $(nproc) cores"
  table+=("| $label | $(per_archive "$o" "$count" $unit) | $(per_archive "$t" "$count" $unit) | \
$(per_archive "$s" "$count" $unit) | $(ratio "$o" "$t") | $(ratio "$o" "$s") | \
$(ratio3 "$ours_zip" "$lzh"), $(ratio3 "$tar_zip" "$lzh"), $(ratio3 "$sz_zip" "$lzh") |")
  if [[ -n $against ]]; then
    local a
    a=$(median "${other[@]}")
    table[-1]+=" $(per_archive "$a" "$count" $unit) | $(ratio "$o" "$a") | $(ratio3 "$(bytes_of "$work/other" ZIP)" "$lzh") |"
  fi
  rm -rf "$work"
}

# Eight copies of the small set converted side by side, one run per folder.
parallel_rows() {
  local i t0 t1 alone=$small_ns
  if [[ -z $alone ]]; then
    fresh_copy "$corpus/lzh/small" "$work/one"; alone=$(run_ours all "$work/one") || exit 1
  fi
  rm -rf "$work" && mkdir -p "$work"
  for i in 1 2 3 4 5 6 7 8; do cp -r "$corpus/lzh/small" "$work/F$i"; done
  sync -f "$work"
  t0=$(now)
  printf '%s\n' "$work"/F? | xargs -P 8 -I{} sh -c \
    'cd "$1" && VORNALE_DRIVES="C=$1" "$2" "*.LZH" </dev/null >"$1.screen"' sh {} "$vornale"
  t1=$(now)
  for i in 1 2 3 4 5 6 7 8; do check_ours "$work/F$i" 200; done
  rm -rf "$work"
  local one eight
  one=$(awk -v ns="$alone" 'BEGIN { printf "%.1f", 200 / (ns / 1e9) }')
  eight=$(awk -v ns="$((t1 - t0))" 'BEGIN { printf "%.1f", 1600 / (ns / 1e9) }')
  echo "| small set, one folder | $one | |"
  echo "| 8 folders side by side (\`xargs -P 8\`) | $eight | $(ratio "$eight" "$one") |"
}

# One folder of archives: the whole program's time, once (in ns).
time_folder() {
  fresh_copy "$1" "$work/scale"
  local ns
  ns=$(run_ours all "$work/scale") || exit 1
  check_ours "$work/scale" "$(find "$1" -maxdepth 1 -name '*.LZH' | wc -l)"
  echo "$ns"
}

# One archive $1 through LHA.EXE and PKZIP.EXE alone, as the conversion script
# runs them, the ZIP checked after; prints the nanoseconds.
time_tools() {
  local name t0 t1
  name=$(basename "$1" .LZH)
  rm -rf "$work/tools" && mkdir -p "$work/tools" && cp "$1" "$work/tools/" && sync -f "$work/tools"
  t0=$(now)
  (cd "$work/tools" && export VORNALE_DRIVES="C=$work/tools" &&
    "$build/bin/LHA.EXE" x "C:\\$name.LZH" '~VRN\' '*.*' >/dev/null &&
    "$build/bin/PKZIP.EXE" -r -p "C:\\$name" '~VRN\*.*' >/dev/null) ||
    { echo "bench: the tools failed on $1" >&2; exit 1; }
  t1=$(now)
  unzip -tqq "$work/tools/$name.ZIP" >/dev/null || { echo "bench: $name.ZIP does not test sound" >&2; exit 1; }
  rm -rf "$work/tools"
  echo $((t1 - t0))
}

# Rows that grow tenfold: the time of the bigger against the smaller.
folder_row() {
  local base=$small_ns ten i copy
  [[ -n $base ]] || base=$(time_folder "$corpus/lzh/small")
  rm -rf "$work/ten" && mkdir -p "$work/ten"
  for i in 0 1 2 3 4 5 6 7 8 9; do
    for copy in "$corpus/lzh/small"/*.LZH; do cp "$copy" "$work/ten/C$i$(basename "$copy")"; done
  done
  if ten=$(time_folder "$work/ten"); then
    echo "| 2,000 archives in one folder, against 200 | $(seconds "$ten") s | $(seconds "$base") s | $(ratio "$ten" "$base") |"
  else
    echo "| 2,000 archives in one folder | failed | | |"
  fi
  rm -rf "$work"
}

# The whole program names one level listing per folder level it empties,
# VORNALE.K2 to VORNALE.K99, and removes what is below at once: its deep row is
# 90 levels against 9, which it walks whole; the 200 levels row times the
# tools alone.
# One row: the whole program over archive $2 alone in a folder, against $3.
archive_row() {
  local label=$1 tb ts
  rm -rf "$work/one" && mkdir -p "$work/one" && cp "$2" "$work/one/"
  if tb=$(time_folder "$work/one") && rm -rf "$work/one" && mkdir -p "$work/one" &&
    cp "$3" "$work/one/" && ts=$(time_folder "$work/one"); then
    echo "| $label | $(seconds "$tb") s | $(seconds "$ts") s | $(ratio "$tb" "$ts") |"
  else
    echo "| $label | failed | | |"
  fi
}

tree_rows() {
  local tb ts
  archive_row "one archive of 5,000 small files, against 500" \
    "$corpus/lzh/many/M5000.LZH" "$corpus/lzh/many/M500.LZH"
  archive_row "one archive 90 folders deep, against 9" "$corpus/lzh/deep/D90.LZH" "$corpus/lzh/deep/D9.LZH"
  local label="one archive 200 folders deep, against 20 (LHA.EXE and PKZIP.EXE alone)"
  if tb=$(time_tools "$corpus/lzh/deep/D200.LZH") && ts=$(time_tools "$corpus/lzh/deep/D20.LZH"); then
    echo "| $label | $(seconds "$tb") s | $(seconds "$ts") s | $(ratio "$tb" "$ts") |"
  else
    echo "| $label | failed | | |"
  fi
  rm -rf "$work"
}

# The tree: 100 folders in three levels (4, 16 and 80 folders below the top),
# TREE_PER_FOLDER archives of the small set in each (20 by default, 2,000 in
# all; 200 at most); made once as $work/tree-src.
per_folder=${TREE_PER_FOLDER:-20}
tree_archives=$((100 * per_folder))
make_tree() {
  local small=("$corpus/lzh/small"/*.LZH) k=0 a b c
  rm -rf "$work/tree-src"
  # Folder $1 of the tree, with the next archives of the small set.
  add_folder() {
    local i
    mkdir -p "$work/tree-src/$1"
    for ((i = 0; i < per_folder; i++)); do cp "${small[$(((k * per_folder + i) % ${#small[@]}))]}" "$work/tree-src/$1/"; done
    k=$((k + 1))
  }
  for a in 1 2 3 4; do
    add_folder "A$a"
    for b in 1 2 3 4; do
      add_folder "A$a/B$b"
      for c in 1 2 3 4 5; do add_folder "A$a/B$b/C$c"; done
    done
  done
  [[ $k == 100 && $(find "$work/tree-src" -name '*.LZH' | wc -l) == "$tree_archives" ]] ||
    { echo "bench: the tree holds $k folders" >&2; exit 1; }
}

# Every archive of the tree converted: no LZH left, one ZIP for each.
check_tree() {
  [[ -z $(find "$1" -iname '*.LZH' -print -quit) ]] || { echo "bench: LZH archives left in $1" >&2; exit 1; }
  [[ $(find "$1" -iname '*.ZIP' | wc -l) == "$tree_archives" ]] || { echo "bench: not $tree_archives ZIPs in $1" >&2; exit 1; }
}

# Converts the tree in $2 one way: one, recipe (with the bin folder $3), bsdtar or bsdtar-xargs.
tree_way() {
  local how=$1 dir=$2
  case $how in
    one) (cd "$dir" && VORNALE_DRIVES="C=$dir" "$3/vornale" '\*.LZH/S' </dev/null >"$dir.screen") ;;
    recipe) PATH=$3:$PATH sh "$repo/doc/convert_tree.sh" "$dir" 2>/dev/null ;;
    bsdtar) find "$dir" -name '*.LZH' -print0 | xargs -0 -n 1 sh -c \
              'z=${1%.LZH}.zip; bsdtar -cf "$z" --format zip "@$1" && sync "$z" && rm "$1"' sh ;;
    bsdtar-xargs) find "$dir" -name '*.LZH' -print0 | xargs -0 -n 1 -P "$(nproc)" sh -c \
              'z=${1%.LZH}.zip; bsdtar -cf "$z" --format zip "@$1" && sync "$z" && rm "$1"' sh ;;
  esac
}

# One way of converting the tree, on a fresh copy, with the bin folder $2
# (this build's by default): prints the nanoseconds and the CPU milliseconds
# (user and system) of every process it started, per archive.
time_tree() {
  local how=$1 bin=${2:-$build/bin} dir=$work/tree t0 t1 cpu
  fresh_copy "$work/tree-src" "$dir"
  rm -f "$dir.joblog"
  t0=$(now)
  # `times` gives the CPU time of the children waited for, each level of the
  # tree of processes waiting for its own.
  cpu=$(tree_way "$how" "$dir" "$bin" >/dev/null && times) || { echo "bench: $how failed on the tree" >&2; exit 1; }
  t1=$(now)
  cpu=$(echo "$cpu" | awk -v n="$tree_archives" 'NR == 2 {
          t = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); t += p[1] * 60 + p[2] } printf "%.1f", t * 1000 / n }')
  check_tree "$dir"
  rm -rf "$dir" "$dir.joblog" "$dir.screen"
  echo "$((t1 - t0)) $cpu"
}

# The tree converted each way, turn about, $runs times ((c), one after the
# other, once): the median time and the median CPU per archive of each; with
# --against, the other build's (a) and (b) as well.
whole_tree_rows() {
  local i copy way result t0 t1
  local ways=(one recipe bsdtar-xargs) labels=()
  [[ -n $against ]] && ways+=(one-other recipe-other)
  local -A wall=() cpu=()
  make_tree
  local load_before load_after
  load_before=$(uptime | sed 's/.*load average: //')
  for ((i = 0; i < runs; i++)); do
    for way in "${ways[@]}" $([[ $i == 0 ]] && echo bsdtar); do
      if [[ $way == *-other ]]; then
        result=$(time_tree "${way%-other}" "$(dirname "$against")")
      else
        result=$(time_tree "$way")
      fi
      wall[$way]+=" ${result% *}"
      cpu[$way]+=" ${result#* }"
    done
  done
  load_after=$(uptime | sed 's/.*load average: //')
  local -A m=() c=()
  for way in "${!wall[@]}"; do
    # shellcheck disable=SC2086
    m[$way]=$(median ${wall[$way]}); c[$way]=$(median ${cpu[$way]})
  done
  row() { echo "| $1 | $(seconds "${m[$2]}") s | $(ratio3 "${m[$2]}" "${m[one]}")$3 | ${c[$2]} ms |"; }
  row "(a) one run, \`\\*.LZH/S\`" one ""
  row "(b) doc/convert_tree.sh, two jobs per core" recipe " (target 0.12 at most)"
  row "(c) bsdtar, one after the other, each ZIP synced, LZH removed (once)" bsdtar ""
  row "(d) the same under \`xargs -P $(nproc)\`" bsdtar-xargs "; (b) / (d) $(ratio3 "${m[recipe]}" "${m[bsdtar-xargs]}") (target 1.2 at most)"
  if [[ -n $against ]]; then
    row "(a), the other build" one-other ""
    row "(b), the other build" recipe-other "; (b) / (d) $(ratio3 "${m[recipe-other]}" "${m[bsdtar-xargs]}")"
  fi
  echo
  echo "Load average before the tree's turns: $load_before; after: $load_after."
  echo
  echo "| one folder | time | result | |"
  echo "|---|---|---|---|"
  rm -rf "$work/tree-src"
  # 25,000 archives in one folder (TREE_MANY copies of the small set; 0: no
  # such row), one run: every one converted, exit code 0.
  local copies=${TREE_MANY:-125}
  [[ $copies -gt 0 ]] || { rm -rf "$work"; return; }
  rm -rf "$work/many" && mkdir -p "$work/many"
  for i in $(seq -w 0 $((copies - 1))); do
    for copy in "$corpus/lzh/small"/*.LZH; do cp "$copy" "$work/many/T$i$(basename "$copy")"; done
  done
  sync -f "$work/many"
  t0=$(now)
  local code=0
  (cd "$work/many" && VORNALE_DRIVES="C=$work/many" "$vornale" '*.LZH' </dev/null >"$work/many.screen") || code=$?
  t1=$(now)
  local left
  left=$(find "$work/many" -iname '*.LZH' | wc -l)
  echo "| $((copies * 200)) archives in one folder, one \`vornale '*.LZH'\` | $(seconds $((t1 - t0))) s | exit code $code, $left LZH left, $(find "$work/many" -iname '*.ZIP' | wc -l) ZIPs | |"
  rm -rf "$work"
}

# The peak resident memory of each program of one run over folder $1 and of
# its peers over the same archives, sampled by peak_memory.py: prints
# "vornale LHA PKZIP bsdtar 7z" in MB.
memory_row() {
  local src=$1 archive ours tar sz
  fresh_copy "$src" "$work/mem"
  (cd "$work/mem" && VORNALE_DRIVES="C=$work/mem" "$here/peak_memory.py" --out "$work/mem.peaks" \
    "$vornale" '*.LZH' </dev/null >"$work/mem.screen")
  check_ours "$work/mem" "$(find "$src" -maxdepth 1 -name '*.LZH' | wc -l)"
  ours=$(awk '$1 == "vornale" { v = $2 } $1 == "LHA.EXE" { l = $2 } $1 == "PKZIP.EXE" { p = $2 }
              END { printf "%d | %d | %d", v, l, p }' "$work/mem.peaks")
  fresh_copy "$src" "$work/mem"
  tar=0
  for archive in "$work/mem"/*.LZH; do
    "$here/peak_memory.py" --out "$work/mem.peaks" bsdtar -cf "${archive%.LZH}.zip" --format zip "@$archive"
    tar=$(awk -v m="$tar" '{ if ($2 > m) m = $2 } END { print m }' "$work/mem.peaks")
  done
  fresh_copy "$src" "$work/mem"
  sz=0
  for archive in "$work/mem"/*.LZH; do
    "$here/peak_memory.py" --out "$work/mem.peaks" 7z x -y -bd -o"$work/mem/x" "$archive" >/dev/null
    sz=$(awk -v m="$sz" '{ if ($2 > m) m = $2 } END { print m }' "$work/mem.peaks")
    (cd "$work/mem/x" && "$here/peak_memory.py" --out "$work/mem.peaks" 7z a -tzip -bd "${archive%.LZH}.zip" ./* >/dev/null)
    sz=$(awk -v m="$sz" '{ if ($2 > m) m = $2 } END { print m }' "$work/mem.peaks")
    rm -rf "$work/mem/x"
  done
  echo "$ours | $tar | $sz"
  rm -rf "$work"
}

# The whole program with each compression option, on one set and one core
# count, turn about with bsdtar and 7-Zip, $runs times each.
options_set() {
  local set=$1 cores=$2 unit=ms src=$corpus/lzh/$1 count i option key
  [[ $set == big ]] && unit=s
  count=$(find "$src" -maxdepth 1 -name '*.LZH' | wc -l)
  local -A times=() bytes=()
  local options=(none -e0 -es -ef -en -ex) tar=() sz=() ns
  local j n=${#options[@]}
  for ((i = 0; i < runs; i++)); do
    # Each round starts with another option: the first after 7-Zip's removals runs slower.
    for ((j = 0; j < n; j++)); do
      option=${options[(i * n / runs + j) % n]}
      fresh_copy "$src" "$work/ours"
      ns=$(run_ours "$cores" "$work/ours" "$vornale" "${option#none}")
      times[$option]+=" $ns"
      check_ours "$work/ours" "$count"
      bytes[$option]=$(bytes_of "$work/ours" ZIP)
    done
    fresh_copy "$src" "$work/tar"; tar+=("$(run_bsdtar "$cores" "$work/tar")")
    fresh_copy "$src" "$work/7z"; sz+=("$(run_7zip "$cores" "$work/7z")")
  done
  local t s tar_zip sz_zip o label="$set, $([[ $cores == 2 ]] && echo 2 || nproc) cores"
  t=$(median "${tar[@]}"); s=$(median "${sz[@]}")
  tar_zip=$(bytes_of "$work/tar" zip); sz_zip=$(bytes_of "$work/7z" zip)
  for option in "${options[@]}"; do
    # shellcheck disable=SC2086
    o=$(median ${times[$option]})
    echo "| $label | $option | $(per_archive "$o" "$count" $unit) | $(ratio "$o" "$t") | $(ratio "$o" "$s") |" \
      "${bytes[$option]} | $(ratio3 "${bytes[$option]}" "$tar_zip") | $(ratio3 "${bytes[$option]}" "$sz_zip") |"
  done
  echo "| $label | bsdtar | $(per_archive "$t" "$count" $unit) | 1.00 | $(ratio "$t" "$s") | $tar_zip | 1.000 | $(ratio3 "$tar_zip" "$sz_zip") |"
  echo "| $label | 7-Zip | $(per_archive "$s" "$count" $unit) | $(ratio "$s" "$t") | 1.00 | $sz_zip | $(ratio3 "$sz_zip" "$tar_zip") | 1.000 |"
  rm -rf "$work"
}

# PKZIP.EXE alone over the source trees, at each libdeflate level.
levels_set() {
  local set=$1 level tree name
  for level in 1 2 3 4 5 6 7 8 9 10 11 12; do
    local ns=0 bytes=0 t0 t1
    rm -rf "$work" && mkdir -p "$work"
    for tree in "$corpus/src/$set"/*; do
      name=$(basename "$tree")
      t0=$(now)
      (cd "$work" && VORNALE_DRIVES="C=$work;D=$corpus/src/$set" VORNALE_PKZIP_LEVEL=$level \
        "$pkzip" -r -p "$name" "D:\\$name\\*.*" >/dev/null)
      t1=$(now)
      ns=$((ns + t1 - t0)); bytes=$((bytes + $(stat -c %s "$work/$name.ZIP")))
    done
    printf '| %s | %d | %s s | %d |\n' "$set" "$level" "$(seconds $ns)" "$bytes"
  done
  rm -rf "$work"
}

# Runs "$1 SET CORES" for each set and core count asked for.
each_set() {
  local set cores
  for set in small big; do
    wanted "$set" || continue
    for cores in all 2; do
      if on_cores "$cores"; then "$1" "$set" "$cores"; fi
    done
  done
}

make_corpus
echo "$(nproc) cores; $(date -u '+%Y-%m-%d %H:%M UTC'); load average at the start:$(uptime | sed 's/.*load average://')"
mkdir -p "$work"
echo "Timed folders in $work: $(findmnt -n -o FSTYPE,SOURCE --target "$work" | head -1 | tr -s " ")."
echo
if [[ $mode == levels ]]; then
  echo "Median of $runs runs each; time per archive (ms small, s big), ZIP bytes of the whole set."
  echo
  echo "| set | PKZIP option | time | / bsdtar | / 7-Zip | ZIP bytes | / bsdtar's | / 7-Zip's |"
  echo "|---|---|---|---|---|---|---|---|"
  each_set options_set
  exit 0
fi
if [[ $mode == tool-levels ]]; then
  echo "| set | level | PKZIP.EXE time | ZIP bytes |"
  echo "|---|---|---|---|"
  levels_set small
  levels_set big
  exit 0
fi

each_set compare_set
if [[ ${#table[@]} -gt 0 ]]; then
  echo "Median of $runs runs each; ZIP bytes / LZH bytes for the three in the last column."
  echo
  if [[ -n $against ]]; then
    echo "| set | vornale | bsdtar | 7-Zip | vornale / bsdtar | vornale / 7-Zip | ZIP / LZH: vornale, bsdtar, 7-Zip | other build | vornale / other | ZIP / LZH, other |"
    echo "|---|---|---|---|---|---|---|---|---|---|"
  else
    echo "| set | vornale | bsdtar | 7-Zip | vornale / bsdtar | vornale / 7-Zip | ZIP / LZH: vornale, bsdtar, 7-Zip |"
    echo "|---|---|---|---|---|---|---|"
  fi
  printf '%s\n' "${table[@]}"
  echo
fi
if wanted parallel; then
  echo "| many folders | archives per second | against one folder |"
  echo "|---|---|---|"
  parallel_rows
  echo
fi
if wanted folder || wanted trees; then
  make_corpus scaling
  echo "| tenfold work (once each, whole runs) | time | the tenth | ratio (linear: 10) |"
  echo "|---|---|---|---|"
  if wanted folder; then folder_row; fi
  if wanted trees; then tree_rows; fi
  echo
fi
if wanted tree; then
  echo "The tree: 100 folders, $tree_archives archives; median of $runs turns, (c) once."
  echo
  echo "| way | time | against (a) | CPU per archive (user + system) |"
  echo "|---|---|---|---|"
  whole_tree_rows
  echo
fi
if wanted syscalls; then
  archives=${SYSCALL_ARCHIVES:-50}
  echo "System calls per archive, one run over $archives archives of the small set (strace -f -c)."
  echo
  echo "| call | per archive | failing |"
  echo "|---|---|---|"
  syscall_rows "$archives"
  echo
fi
if wanted memory || wanted huge; then
  echo "| peak resident memory, MB | vornale | LHA.EXE | PKZIP.EXE | bsdtar | 7-Zip |"
  echo "|---|---|---|---|---|---|"
  if wanted memory; then
    make_corpus shapes
    echo "| small set | $(memory_row "$corpus/lzh/small") |"
    echo "| big set | $(memory_row "$corpus/lzh/big") |"
    echo "| 20 text files of 25 MB | $(memory_row "$corpus/lzh/shapes/text25") |"
    echo "| 8 x 100 MB of random bytes | $(memory_row "$corpus/lzh/shapes/noise") |"
    echo "| 500 MB of zeros | $(memory_row "$corpus/lzh/shapes/zeros") |"
    echo "| 100,000 tiny files | $(memory_row "$corpus/lzh/shapes/tiny") |"
  fi
  if wanted huge; then
    make_corpus huge
    echo "| one 2 GB file | $(memory_row "$corpus/lzh/huge") |"
  fi
  echo
fi
echo "Load average at the end:$(uptime | sed 's/.*load average://')"
