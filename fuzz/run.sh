#!/usr/bin/env bash
# Builds every fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs them side by side.
#   fuzz/run.sh SECONDS
# Environment:
#   FUZZ_JOBS     workers in total, shared out among the targets (default: all cores)
#   FUZZ_TARGETS  the targets to run (default: all of them)
#   LZH_CORPUS    real archives seeding lzh_reader (default: ../shared/lzh-corpus)
# Each target keeps its growing corpus in build-fuzz/corpus/TARGET and its
# log in build-fuzz/logs/TARGET.log. Every input that fails is copied into
# fuzz/regressions/TARGET, which the ordinary test suite replays.
set -euo pipefail

seconds=${1:?usage: fuzz/run.sh SECONDS}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$here/build-fuzz"
targets=(${FUZZ_TARGETS:-lzh_reader command_batch dos_names zip_names})
jobs=${FUZZ_JOBS:-$(nproc)}
lzh_corpus=${LZH_CORPUS:-$here/../shared/lzh-corpus}

# Debian's clang brings libFuzzer and both sanitizers.
if ! command -v clang++ >/dev/null; then
  echo "fuzz: installing clang" >&2
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends clang >&2
fi

flags="-fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$flags" \
  -DVORNALE_FUZZ=ON -DVORNALE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

# Scratch drives on a memory file system where there is one; removed at the end.
scratch_base=/dev/shm
[ -d "$scratch_base" ] || scratch_base=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$scratch_base/vornale-fuzz-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export FUZZ_SCRATCH="$scratch"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

mkdir -p "$build/logs"
pids=()
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  # The workers shared out, the first targets taking what is left over.
  workers=$((jobs / ${#targets[@]} + (i < jobs % ${#targets[@]} ? 1 : 0)))
  [ "$workers" -ge 1 ] || workers=1
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  inputs=("$here/fuzz/regressions/$target" "$here/fuzz/seeds/$target")
  options=()
  if [ "$target" = lzh_reader ] && [ -d "$lzh_corpus" ]; then
    inputs+=("$(cd "$lzh_corpus" && pwd)")
    options+=(-max_len=65536)
  fi
  [ -f "$here/fuzz/$target.dict" ] && options+=("-dict=$here/fuzz/$target.dict")
  echo "fuzz: $target on $workers workers for $seconds s" >&2
  "$build/fuzz/fuzz_$target" -fork="$workers" -max_total_time="$seconds" \
    -timeout=20 -rss_limit_mb=2048 -print_funcs=0 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -artifact_prefix="$artifacts/" "${options[@]}" "$corpus" "${inputs[@]}" \
    >"$build/logs/$target.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

for target in "${targets[@]}"; do
  found=("$build/artifacts/$target"/*)
  if [ -e "${found[0]}" ]; then
    cp -n "${found[@]}" "$here/fuzz/regressions/$target/"
    echo "fuzz: $target: ${#found[@]} failing inputs, kept in fuzz/regressions/$target" >&2
  fi
  # The last figures libFuzzer printed: executions, coverage, features, corpus.
  last=$(grep -E '^#[0-9]+' "$build/logs/$target.log" | tail -n 1 || true)
  echo "fuzz: $target: ${last:-no figures; see $build/logs/$target.log}"
done
exit $status
