#!/usr/bin/env bash
# The conversion benchmark: LHA.EXE x followed by PKZIP.EXE, against the
# tools a user would pick instead (bsdtar straight from the LZH archive, and
# 7-Zip extracting then packing), over the same archives, side by side.
#
#   bench/run.sh [BUILD_DIR]           the comparison (default BUILD_DIR: build)
#   bench/run.sh --levels [BUILD_DIR]  PKZIP.EXE alone at libdeflate levels 1-12
#
# The corpus is made once into bench/corpus/ (ignored by git): 200 small LZH
# archives (20-200 KB, 5-30 files) and 3 big ones (20-40 MB, hundreds of
# files), packed by jlha from trees that make_bench_corpus writes from a
# fixed seed. Needs jlha-utils, libarchive-tools and p7zip-full.
set -euo pipefail

mode=compare
if [[ ${1:-} == --levels ]]; then
  mode=levels
  shift
fi
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build=$(realpath -m "${1:-$repo/build}")
corpus=$here/corpus

for tool in jlha bsdtar 7z unzip; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done
[[ -f $build/CMakeCache.txt ]] || cmake -S "$repo" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target LHA.EXE PKZIP.EXE make_bench_corpus >/dev/null
lha=$build/bin/LHA.EXE
pkzip=$build/bin/PKZIP.EXE

make_corpus() {
  [[ -f $corpus/lzh/.complete ]] && return
  echo "Making the corpus in $corpus (once)..."
  rm -rf "$corpus"
  "$build/bench/make_bench_corpus" "$corpus/src"
  for set in small big; do
    mkdir -p "$corpus/lzh/$set"
    for tree in "$corpus/src/$set"/*; do
      (cd "$tree" && jlha aq "$corpus/lzh/$set/$(basename "$tree").LZH" * >/dev/null 2>&1)
    done
  done
  touch "$corpus/lzh/.complete"
}

now() { date +%s%N; }
size_of() { stat -c %s "$1"; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.2f", ns / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# One set of archives through the three converters; prints one line per tool.
compare_set() {
  local set=$1 work=$corpus/work
  local ours_ns=0 ours_bytes=0 tar_ns=0 tar_bytes=0 sz_ns=0 sz_bytes=0 count=0
  for archive in "$corpus/lzh/$set"/*.LZH; do
    local name t0 t1
    name=$(basename "$archive" .LZH)
    rm -rf "$work" && mkdir -p "$work"
    cat "$archive" >/dev/null  # the same warm cache for all three

    t0=$(now)
    (cd "$work" && export VORNALE_DRIVES="C=$work;D=$corpus/lzh/$set" &&
      "$lha" x "D:\\$name.LZH" '~VRN\' '*.*' >/dev/null &&
      "$pkzip" -r -p "$name" '~VRN\*.*' >/dev/null) || { echo "bench: ours failed on $archive" >&2; exit 1; }
    t1=$(now)
    ours_ns=$((ours_ns + t1 - t0)); ours_bytes=$((ours_bytes + $(size_of "$work/$name.ZIP")))
    rm -rf "$work/~VRN"

    t0=$(now)
    bsdtar -cf "$work/$name.tar.zip" --format zip "@$archive"
    t1=$(now)
    tar_ns=$((tar_ns + t1 - t0)); tar_bytes=$((tar_bytes + $(size_of "$work/$name.tar.zip")))

    t0=$(now)
    7z x -y -bd -o"$work/7z" "$archive" >/dev/null
    (cd "$work/7z" && 7z a -tzip -bd "$work/$name.7z.zip" ./* >/dev/null)
    t1=$(now)
    sz_ns=$((sz_ns + t1 - t0)); sz_bytes=$((sz_bytes + $(size_of "$work/$name.7z.zip")))

    unzip -tqq "$work/$name.ZIP" || { echo "bench: $name.ZIP does not test sound" >&2; exit 1; }
    count=$((count + 1))
  done
  rm -rf "$work"
  printf '%-6s %4d  %-22s %9s s %13d bytes\n' "$set" "$count" "LHA.EXE + PKZIP.EXE" "$(seconds $ours_ns)" "$ours_bytes"
  printf '%-6s %4d  %-22s %9s s %13d bytes\n' "$set" "$count" "bsdtar" "$(seconds $tar_ns)" "$tar_bytes"
  printf '%-6s %4d  %-22s %9s s %13d bytes\n' "$set" "$count" "7z x + 7z a -tzip" "$(seconds $sz_ns)" "$sz_bytes"
  printf '%-6s time ours/bsdtar %s   size ours/7z %s   size ours/bsdtar %s\n' "$set" \
    "$(ratio $ours_ns $tar_ns)" "$(ratio $ours_bytes $sz_bytes)" "$(ratio $ours_bytes $tar_bytes)"
}

# PKZIP.EXE alone over the source trees, at each libdeflate level.
levels_set() {
  local set=$1 work=$corpus/work
  for level in 1 2 3 4 5 6 7 8 9 10 11 12; do
    local ns=0 bytes=0 t0 t1
    rm -rf "$work" && mkdir -p "$work"
    for tree in "$corpus/src/$set"/*; do
      local name
      name=$(basename "$tree")
      t0=$(now)
      (cd "$work" && VORNALE_DRIVES="C=$work;D=$corpus/src/$set" VORNALE_PKZIP_LEVEL=$level \
        "$pkzip" -r -p "$name" "D:\\$name\\*.*" >/dev/null)
      t1=$(now)
      ns=$((ns + t1 - t0)); bytes=$((bytes + $(size_of "$work/$name.ZIP")))
    done
    printf '%-6s level %2d %9s s %13d bytes\n' "$set" "$level" "$(seconds $ns)" "$bytes"
  done
  rm -rf "$work"
}

make_corpus
echo "$(nproc) cores; $(date -u '+%Y-%m-%d %H:%M UTC')"
for set in small big; do
  if [[ $mode == compare ]]; then compare_set "$set"; else levels_set "$set"; fi
done
