#!/usr/bin/env bash
# The kill campaign: runs of vornale over a folder of small LZH archives,
# stopped at random moments, each followed by a clean run in the same
# folder, then checked: every archive is either its LZH, unchanged (a ZIP
# beside it whole, or none), or a ZIP whose files equal the archive's tree
# byte for byte with their time stamps; nothing else is left (no ~VRN, no
# work file, no temporary file of a tool). Also two runs started in the same
# folder at a random offset, two runs side by side in a folder and its
# subfolder, the outer one with /S, and runs while another process changes
# the folder (names that share the archives' first six characters arrive,
# go or are renamed, a case twin arrives, ZIPs are moved away as they
# appear): every archive, moved or not, is then its LZH unchanged or a ZIP
# of its tree, and every ZIP holds the tree of the archive it is named after.
# And two runs that pack into the same ZIPs from two folders: one started in
# SUB converting X.LHA, Y.LHA, Z.LHA, one started in the folder above
# converting SUB\*.LZH, whose X.LZH, Y.LZH and Z.LZH have other trees: every
# archive is then its LHA or LZH unchanged, or its tree is in its ZIP.
#
#   bench/kill_campaign.sh [BUILD_DIR]
#
# Counts and knobs from the environment (defaults in brackets):
#   KILLS [200]     runs killed with SIGKILL (alternately the run alone, whose
#                   script then goes on by itself, and its whole process group)
#   SIGNALS [50]    runs stopped with SIGTERM, SIGINT or SIGHUP (in turn, to
#                   the run alone or to its process group): each must end
#                   within a second with 128 + the signal's number, leaving
#                   every archive whole and nothing of its own
#   OVERLAPS [50]   pairs of runs in the same folder at a random offset
#   NESTED [20]     pairs of runs in a folder (with /S) and in its subfolder
#   CHANGES [100]   runs while another process changes their folder
#   SHARED [50]     pairs of runs packing into the same ZIPs from a folder and its parent
#   PARTS           the parts to run, by name, blank-separated (default: all):
#                   kills signals overlaps nested changes shared
#   ARCHIVES [20]   archives per folder (a quarter of them in a subfolder)
#   SEED [1]        for the trees, the moments and the offsets
#   WORK            where the folders are made (default: a new folder in /tmp)
#
# It prints "N passed, M failed" for each part and in all, and keeps the
# first failing folder, with the runs' screens, in WORK/first-failure. Needs
# jlha-utils and unzip. Not part of the tests: it takes minutes.
set -uo pipefail

KILLS=${KILLS:-200}
SIGNALS=${SIGNALS:-50}
OVERLAPS=${OVERLAPS:-50}
NESTED=${NESTED:-20}
CHANGES=${CHANGES:-100}
SHARED=${SHARED:-50}
PARTS=${PARTS:-kills signals overlaps nested changes shared}
ARCHIVES=${ARCHIVES:-20}
SEED=${SEED:-1}
RANDOM=$SEED

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build=$(realpath -m "${1:-$repo/build}")
vornale=$build/bin/vornale
for tool in jlha unzip; do
  command -v "$tool" >/dev/null || { echo "kill_campaign: $tool is missing" >&2; exit 1; }
done
[[ -x $vornale ]] || { echo "kill_campaign: $vornale is not built" >&2; exit 1; }

work=${WORK:-$(mktemp -d /tmp/vornale-kill-campaign.XXXXXX)}
mkdir -p "$work"
work=$(realpath "$work")
source_dir=$work/source  # trees/NAME/... and archives/[SUB/]NAME.LZH
drive=$work/drive        # drive C of every run
mkdir -p "$drive"
export VORNALE_DRIVES="C=$drive"
export TERM=dumb
unset VORNALE_SCREEN

passed=0
failed=0
kept=no

# --- the archives -----------------------------------------------------------

random_between() {  # LOW HIGH
  echo $(($1 + RANDOM % ($2 - $1 + 1)))
}

# A file of SIZE bytes: text lines or random bytes.
make_file() {  # PATH SIZE
  if ((RANDOM % 2)); then
    head -c "$2" /dev/urandom >"$1"
  else
    seq "$RANDOM" "$((RANDOM + $2))" | head -c "$2" >"$1"
  fi
}

# Even seconds between 1995 and 2020: every header level keeps them.
random_time() {
  echo $(((788918400 + (RANDOM * 32768 + RANDOM) % 788918400) / 2 * 2))
}

make_tree() {  # DIR INDEX
  local dir=$1 index=$2 i
  mkdir -p "$dir/SUB/DEEP" "$dir/EMPTY"
  for ((i = 0; i < $(random_between 1 4); ++i)); do make_file "$dir/FILE$i.DAT" "$(random_between 0 40000)"; done
  make_file "$dir/SUB/NOTES.TXT" "$(random_between 100 20000)"
  make_file "$dir/SUB/DEEP/DEEP.BIN" "$(random_between 1 60000)"
  ((index % 5 == 0)) && make_file "$dir/long name $index.txt" 500
  # One archive holds an archive: extracted, it is an LZH inside ~VRN.
  if ((index == 1 || index == 4)); then
    (cd "$dir/SUB" && jlha aq INNER.LZH NOTES.TXT >/dev/null 2>&1)
  fi
  find "$dir" -depth -print0 | while IFS= read -r -d '' path; do
    touch -h -d "@$(random_time)" "$path"
  done
}

make_archives() {
  local i name sub
  rm -rf "$source_dir"
  mkdir -p "$source_dir/trees" "$source_dir/archives/SUB"
  for ((i = 1; i <= ARCHIVES; ++i)); do
    name=$(printf 'ARC%02d' "$i")
    make_tree "$source_dir/trees/$name" "$i"
    sub=""
    ((i % 4 == 0)) && sub=SUB/
    (cd "$source_dir/trees/$name" && jlha aq "$source_dir/archives/$sub$name.LZH" * >/dev/null 2>&1) ||
      { echo "kill_campaign: jlha failed on $name" >&2; exit 1; }
  done
}

# --- one folder, its runs, its check -----------------------------------------

fresh_folder() {  # NAME -> prints the folder
  local dir=$drive/$1
  rm -rf "$dir"
  mkdir -p "$dir"
  cp -a "$source_dir/archives/." "$dir/"
  echo "$dir"
}

# Starts vornale in DIR in a process group of its own; its pid in run_pid.
start_run() {  # DIR LOG ARGS...
  local dir=$1 log=$2
  shift 2
  (cd "$dir" && exec setsid "$vornale" "$@" </dev/null >>"$log" 2>&1) &
  run_pid=$!
}

# A clean run: started again while the folder is busy (exit code 4) with
# what a killed run left still working. Prints its exit code.
clean_run() {  # DIR LOG ARGS...
  local dir=$1 log=$2 code tries
  shift 2
  for ((tries = 0; tries < 600; ++tries)); do
    (cd "$dir" && "$vornale" "$@" </dev/null >>"$log" 2>&1)
    code=$?
    [[ $code != 4 ]] && break
    sleep 0.1
  done
  echo "$code"
}

problems=()
problem() { problems+=("$*"); }

# Every archive is its unchanged LZH or a ZIP of its tree; nothing else is
# there. CONVERTED lists the folders ("" and/or "SUB/") whose archives the
# last run was asked to convert: none of them may be left.
check_folder() {  # DIR CONVERTED...
  local dir=$1 i name sub lzh zip original out
  shift
  local converted=" $* "
  for ((i = 1; i <= ARCHIVES; ++i)); do
    name=$(printf 'ARC%02d' "$i")
    sub=""
    ((i % 4 == 0)) && sub=SUB/
    lzh=$dir/$sub$name.LZH
    zip=$dir/$sub$name.ZIP
    original=$source_dir/archives/$sub$name.LZH
    if [[ -e $lzh ]]; then
      cmp -s "$lzh" "$original" || problem "$sub$name.LZH changed"
      [[ $converted == *" ${sub:-top} "* ]] && problem "$sub$name.LZH not converted by the clean run"
      if [[ -e $zip ]] && ! unzip -tqq "$zip" >/dev/null 2>&1; then problem "$sub$name.ZIP beside its LZH is not whole"; fi
      continue
    fi
    if [[ ! -e $zip ]]; then
      problem "$sub$name lost: neither LZH nor ZIP"
      continue
    fi
    out=$(mktemp -d "$work/unzip.XXXXXX")
    if ! unzip -qq -o "$zip" -d "$out" >/dev/null 2>&1; then
      problem "$sub$name.ZIP does not extract"
    elif ! diff -r "$out" "$source_dir/trees/$name" >/dev/null 2>&1; then
      problem "$sub$name.ZIP differs from its tree"
    elif [[ $(cd "$out" && find . -type f -printf '%P %Ts\n' | sort) != \
            $(cd "$source_dir/trees/$name" && find . -type f -printf '%P %Ts\n' | sort) ]]; then
      problem "$sub$name.ZIP has other time stamps"
    fi
    rm -rf "$out"
  done
  local extra
  extra=$(cd "$dir" && find . -mindepth 1 ! -name 'ARC[0-9][0-9].LZH' ! -name 'ARC[0-9][0-9].ZIP' ! -path ./SUB | sort)
  [[ -n $extra ]] && problem "left behind: $(echo "$extra" | tr '\n' ' ')"
}

# Counts the pair and keeps the first failing folder.
judge() {  # DIR LOG WHAT
  local dir=$1 log=$2 what=$3
  if ((${#problems[@]} == 0)); then
    passed=$((passed + 1))
    rm -rf "$dir" "$log"
    return
  fi
  failed=$((failed + 1))
  echo "FAILED $what: ${problems[*]}" >&2
  if [[ $kept == no ]]; then
    kept=yes
    rm -rf "$work/first-failure"
    mkdir -p "$work/first-failure"
    cp -a "$dir" "$work/first-failure/folder"
    cp "$log" "$work/first-failure/screens.txt"
    printf '%s\n' "$what" "${problems[@]}" >"$work/first-failure/problems.txt"
  fi
  rm -rf "$dir" "$log"
}

# How long a whole run takes here, to spread the moments over it.
measure_run() {
  local dir start end
  dir=$(fresh_folder measure)
  start=$(date +%s%N)
  (cd "$dir" && "$vornale" '*.LZH' /S </dev/null >/dev/null 2>&1)
  end=$(date +%s%N)
  run_ms=$(((end - start) / 1000000))
  ((run_ms < 50)) && run_ms=50
  rm -rf "$dir"
}

sleep_ms() { sleep "$(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)))"; }

# The run's arguments: with /S every other time, so that the subfolder's
# archives are converted too.
arguments_for() {  # N
  if (($1 % 2)); then echo "*.LZH /S"; else echo "*.LZH"; fi
}
converted_for() {  # N
  if (($1 % 2)); then echo "top SUB/"; else echo "top"; fi
}

stopped_run() {  # N SIGNAL TARGET(pid|group)
  local n=$1 signal=$2 target=$3 dir log pid code arguments start end stop_ms
  dir=$(fresh_folder "stop$n")
  log=$work/stop$n.log
  arguments=$(arguments_for "$n")
  start_run "$dir" "$log" $arguments
  pid=$run_pid
  sleep_ms $((RANDOM % (run_ms * 12 / 10 + 1)))
  start=$(date +%s%N)
  if [[ $target == group ]]; then
    kill -"$signal" -- "-$pid" 2>/dev/null
  else
    kill -"$signal" "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
  code=$?
  end=$(date +%s%N)
  problems=()
  if [[ $signal != KILL ]]; then
    # A stopped run ends by itself at once, with everything in order.
    stop_ms=$(((end - start) / 1000000))
    ((stop_ms > 1000)) && problem "the run took $stop_ms ms to stop"
    if [[ $code == 0 ]]; then
      # The run had ended before the signal came (or was ending, its exit
      # not yet collected): it converted everything.
      check_folder "$dir" $(converted_for "$n")
    else
      [[ $code == $((128 + $(kill -l "$signal"))) ]] || problem "the stopped run ended with exit code $code"
      check_folder "$dir"
    fi
  fi
  echo "--- clean run" >>"$log"
  code=$(clean_run "$dir" "$log" $arguments)
  [[ $code == 0 ]] || problem "clean run ended with exit code $code"
  check_folder "$dir" $(converted_for "$n")
  judge "$dir" "$log" "SIG$signal to the $target (run $n, $arguments)"
}

overlapping_runs() {  # N
  local n=$1 dir log first second code_first code_second
  dir=$(fresh_folder "overlap$n")
  log=$work/overlap$n.log
  start_run "$dir" "$log" '*.LZH' /S
  first=$run_pid
  sleep_ms $((RANDOM % (run_ms + 1)))
  (cd "$dir" && "$vornale" '*.LZH' /S </dev/null >>"$log" 2>&1)
  code_second=$?
  wait "$first"
  code_first=$?
  problems=()
  # One of them may be refused (exit code 4): with a short offset the second
  # can take the folder before the first has started.
  case "$code_first $code_second" in
    "0 0" | "0 4" | "4 0") ;;
    *) problem "the runs ended with exit codes $code_first and $code_second" ;;
  esac
  check_folder "$dir" top SUB/
  judge "$dir" "$log" "overlapping runs (pair $n)"
}

nested_runs() {  # N
  local n=$1 dir log outer code_outer code_inner
  dir=$(fresh_folder "nested$n")
  log=$work/nested$n.log
  start_run "$dir" "$log" '*.LZH' /S
  outer=$run_pid
  sleep_ms $((RANDOM % (run_ms + 1)))
  (cd "$dir/SUB" && "$vornale" '*.LZH' </dev/null >>"$log" 2>&1)
  code_inner=$?
  wait "$outer"
  code_outer=$?
  problems=()
  # Exit code 3: an archive that the other run took first was not converted
  # by this one.
  [[ $code_outer == 0 || $code_outer == 3 ]] || problem "outer run ended with exit code $code_outer"
  [[ $code_inner == 0 || $code_inner == 3 ]] || problem "inner run ended with exit code $code_inner"
  check_folder "$dir" top SUB/
  judge "$dir" "$log" "runs in a folder and its subfolder (pair $n)"
}

# --- runs in a folder that another process changes -------------------------

# The archives of this part have long names sharing their first six
# characters ("archive 01.lzh" is ARCHIV~1.LZH); the newcomers are others of
# the same kind, one of them a case twin. Each name's tree is one of ARCnn.
declare -A tree_of=(
  ["archive 01"]=ARC01 ["archive 02"]=ARC02 ["archive 03"]=ARC03 ["archive 04"]=ARC05
  ["archive 05"]=ARC06 ["archive 06"]=ARC07 ["archive 07"]=ARC09 ["archive 08"]=ARC10
  ["archive 00"]=ARC11 ["ARCHIVE 04"]=ARC13 ["archive 4b"]=ARC14 ["archive 06 renamed"]=ARC07
)
present_names=("archive 01" "archive 02" "archive 03" "archive 04" "archive 05" "archive 06" "archive 07" "archive 08")
newcomer_names=("archive 00" "ARCHIVE 04" "archive 4b")

changing_folder() {  # NAME -> prints the folder; newcomers wait in DIR.new
  local dir=$drive/$1 name
  rm -rf "$dir" "$dir.new" "$dir.out"
  mkdir -p "$dir" "$dir.new" "$dir.out"
  for name in "${present_names[@]}"; do cp -a "$source_dir/archives/${tree_of[$name]}.LZH" "$dir/$name.lzh"; done
  for name in "${newcomer_names[@]}"; do cp -a "$source_dir/archives/${tree_of[$name]}.LZH" "$dir.new/$name.lzh"; done
  echo "$dir"
}

# One change of the folder, chosen by N, after a random wait.
change_folder() {  # DIR N PID
  local dir=$1 n=$2 pid=$3
  sleep_ms $((RANDOM % (change_ms + 1)))
  case $((n % 5)) in
    0) mv "$dir.new/archive 00.lzh" "$dir.new/archive 4b.lzh" "$dir/" ;;  # arrive, first and last
    1) mv "$dir/archive 0$((RANDOM % 8 + 1)).lzh" "$dir.out/" 2>/dev/null ;;  # goes
    2) mv "$dir.new/ARCHIVE 04.lzh" "$dir/ARCHIVE 04.LZH" ;;                  # a case twin arrives
    3) mv "$dir/archive 06.lzh" "$dir/archive 06 renamed.lzh" 2>/dev/null ;;  # is renamed
    4) while kill -0 "$pid" 2>/dev/null; do                          # ZIPs moved away
         mv "$dir"/*.zip "$dir"/*.ZIP "$dir.out/" 2>/dev/null
         sleep 0.01
       done ;;
  esac
}

# Every archive is somewhere as its LZH, byte for byte, or as a ZIP of its
# tree; every ZIP holds the tree its name says; no name looks like an alias.
check_changed_folder() {  # DIR
  local dir=$1 name zip stem tree out sums
  local -A held=()
  sums=$(find "$dir" "$dir.new" "$dir.out" -type f -print0 | xargs -0 -r md5sum | cut -d' ' -f1)
  while IFS= read -r -d '' zip; do
    stem=$(basename "$zip")
    stem=${stem%.*}
    stem=${stem% ([0-9])}
    tree=${tree_of[$stem]:-}
    if [[ -z $tree ]]; then
      problem "a ZIP named after no archive: $zip"
      continue
    fi
    out=$(mktemp -d "$work/unzip.XXXXXX")
    if unzip -qq -o "$zip" -d "$out" >/dev/null 2>&1 && diff -r "$out" "$source_dir/trees/$tree" >/dev/null 2>&1; then
      held[$tree]=yes
    else
      problem "$(basename "$zip") does not hold the tree of $stem"
    fi
    rm -rf "$out"
  done < <(find "$dir" "$dir.out" -type f -iname '*.zip' -print0)
  for name in "${present_names[@]}" "${newcomer_names[@]}"; do
    tree=${tree_of[$name]}
    [[ -n ${held[$tree]:-} ]] && continue
    grep -qx "$(md5sum <"$source_dir/archives/$tree.LZH" | cut -d' ' -f1)" <<<"$sums" ||
      problem "$name lost: neither its LZH nor a ZIP of its tree"
  done
  local extra
  extra=$(cd "$dir" && find . -mindepth 1 \( -name '*~[0-9]*' -o -iname 'VORNALE.*' -o -iname 'VRNBATCH.BAT' -o -iname '~VRN' \) | sort)
  [[ -n $extra ]] && problem "left behind: $(echo "$extra" | tr '\n' ' ')"
}

changed_run() {  # N
  local n=$1 dir log pid code changer
  dir=$(changing_folder "change$n")
  log=$work/change$n.log
  start_run "$dir" "$log" '*.LZH'
  pid=$run_pid
  change_folder "$dir" "$n" "$pid" &
  changer=$!
  wait "$pid"
  code=$?
  wait "$changer"
  problems=()
  [[ $code == 0 || $code == 3 ]] || problem "the run ended with exit code $code"
  check_changed_folder "$dir"
  judge "$dir" "$log" "a run whose folder changed (run $n, change $((n % 5)))"
  rm -rf "$dir.new" "$dir.out"
}

changes() {
  local n dir start end
  dir=$(changing_folder measure-change)
  start=$(date +%s%N)
  (cd "$dir" && "$vornale" '*.LZH' </dev/null >/dev/null 2>&1)
  end=$(date +%s%N)
  change_ms=$(((end - start) / 1000000))
  rm -rf "$dir" "$dir.new" "$dir.out"
  for ((n = 1; n <= CHANGES; ++n)); do changed_run "$n"; done
}

# --- two runs packing into the same ZIPs from a folder and its parent ------

shared_names=(X Y Z)

# For each name, an .LHA archive of a tree under FROM_LHA and an .LZH
# archive of another tree under FROM_LZH: both go into one ZIP.
make_shared_archives() {
  local name side index=100
  rm -rf "$source_dir/shared"
  for name in "${shared_names[@]}"; do
    for side in LHA LZH; do
      index=$((index + 1))
      make_tree "$source_dir/shared/$name.$side.tree/FROM_$side" "$index"
      (cd "$source_dir/shared/$name.$side.tree" && jlha aq "../$name.$side" FROM_$side >/dev/null 2>&1) ||
        { echo "kill_campaign: jlha failed on $name.$side" >&2; exit 1; }
    done
  done
}

shared_folder() {  # NAME -> prints the folder
  local dir=$drive/$1 name
  rm -rf "$dir"
  mkdir -p "$dir/SUB"
  for name in "${shared_names[@]}"; do cp -a "$source_dir/shared/$name.LHA" "$source_dir/shared/$name.LZH" "$dir/SUB/"; done
  echo "$dir"
}

# Every archive is there unchanged, or its tree is in its ZIP, whole.
check_shared_folder() {  # DIR
  local dir=$1 name side out zip extra
  for name in "${shared_names[@]}"; do
    zip=$dir/SUB/$name.ZIP
    out=$(mktemp -d "$work/unzip.XXXXXX")
    if [[ -e $zip ]] && ! unzip -qq -o "$zip" -d "$out" >/dev/null 2>&1; then problem "$name.ZIP does not extract"; fi
    for side in LHA LZH; do
      if [[ -e $dir/SUB/$name.$side ]]; then
        cmp -s "$dir/SUB/$name.$side" "$source_dir/shared/$name.$side" || problem "$name.$side changed"
      elif [[ ! -e $zip ]]; then
        problem "$name.$side lost: no ZIP"
      elif ! diff -r "$source_dir/shared/$name.$side.tree/FROM_$side" "$out/FROM_$side" >/dev/null 2>&1; then
        problem "$name.$side lost: $name.ZIP lacks its tree"
      fi
    done
    rm -rf "$out"
  done
  extra=$(cd "$dir" && find . -mindepth 1 ! -path ./SUB ! -name '[XYZ].LHA' ! -name '[XYZ].LZH' ! -name '[XYZ].ZIP' | sort)
  [[ -n $extra ]] && problem "left behind: $(echo "$extra" | tr '\n' ' ')"
}

shared_runs() {  # N
  local n=$1 dir log inner code_inner code_outer
  dir=$(shared_folder "shared$n")
  log=$work/shared$n.log
  start_run "$dir/SUB" "$log" '*.LHA'
  inner=$run_pid
  sleep_ms $((RANDOM % (shared_ms + 1)))
  (cd "$dir" && "$vornale" 'SUB\*.LZH' </dev/null >>"$log" 2>&1)
  code_outer=$?
  wait "$inner"
  code_inner=$?
  problems=()
  # Exit code 3: an archive kept because the other run's packer replaced the
  # ZIP between this run's packer and its delete.
  [[ $code_inner == 0 || $code_inner == 3 ]] || problem "run in SUB ended with exit code $code_inner"
  [[ $code_outer == 0 || $code_outer == 3 ]] || problem "run above ended with exit code $code_outer"
  check_shared_folder "$dir"
  judge "$dir" "$log" "runs packing into one ZIP from a folder and its parent (pair $n)"
}

shared() {
  local n dir start end
  make_shared_archives
  dir=$(shared_folder measure-shared)
  start=$(date +%s%N)
  (cd "$dir/SUB" && "$vornale" '*.LHA' </dev/null >/dev/null 2>&1)
  end=$(date +%s%N)
  shared_ms=$(((end - start) / 1000000))
  rm -rf "$dir"
  for ((n = 1; n <= SHARED; ++n)); do shared_runs "$n"; done
}

# Runs one part of the campaign and prints its own figure.
campaign_part() {  # LABEL COMMAND...
  local label=$1 passed_before=$passed failed_before=$failed
  shift
  "$@"
  echo "$label: $((passed - passed_before)) passed, $((failed - failed_before)) failed"
}

kills() {
  local n
  for ((n = 1; n <= KILLS; ++n)); do
    if ((n % 2)); then stopped_run "$n" KILL pid; else stopped_run "$n" KILL group; fi
  done
}
signals() {
  local n target names=(TERM INT HUP)
  for ((n = 1; n <= SIGNALS; ++n)); do
    target=pid
    (((n - 1) / 3 % 2)) && target=group
    stopped_run "$((KILLS + n))" "${names[(n - 1) % 3]}" "$target"
  done
}
overlaps() {
  local n
  for ((n = 1; n <= OVERLAPS; ++n)); do overlapping_runs "$n"; done
}
nested() {
  local n
  for ((n = 1; n <= NESTED; ++n)); do nested_runs "$n"; done
}

make_archives
measure_run
echo "kill_campaign: $ARCHIVES archives, a whole run takes about $run_ms ms; folders in $work" >&2

part_chosen() { [[ " $PARTS " == *" $1 "* ]]; }
part_chosen kills && campaign_part "SIGKILL" kills
part_chosen signals && campaign_part "SIGTERM, SIGINT, SIGHUP" signals
part_chosen overlaps && campaign_part "overlapping runs in one folder" overlaps
part_chosen nested && campaign_part "runs in a folder (/S) and its subfolder" nested
part_chosen changes && campaign_part "runs while another process changes the folder" changes
part_chosen shared && campaign_part "runs packing into one ZIP from a folder and its parent" shared
echo "$passed passed, $failed failed"
[[ $kept == yes ]] && echo "first failing folder: $work/first-failure" >&2
((failed == 0))
