#!/bin/sh
# Converts the LZH archives of every folder of a tree, at every depth: one
# vornale started in each folder, as many side by side as GNU parallel runs
# (two per core by default, as each run waits on its tools and flushes a
# part of the time; -j N for N). Usage:
#   convert_tree.sh TOP [PARALLEL-OPTIONS...]
# Its exit code is parallel's: 0 when every folder was converted whole, else
# the number of folders where an archive was kept (101 for more than 100).
# TOP.joblog names each folder with its run's exit code; started again the
# same way, it runs again only the folders that did not end with 0. Each
# machine writes its runs' outcomes to TOP/vornale-HOST.log (HOST as uname -n names it).
set -eu
top=$(cd "${1:?usage: convert_tree.sh TOP [PARALLEL-OPTIONS...]}" && pwd)
shift
export VORNALE_TREE="$top"
# ~VRN folders are other runs' work: never entered, never listed.
find "$top" -name '~VRN' -prune -o -type d -print0 |
  parallel -0 -j 200% --bar --joblog "$top.joblog" --resume-failed \
    --termseq TERM,60000,KILL,25 --env VORNALE_TREE "$@" \
    'cd {} && VORNALE_LOG="$VORNALE_TREE/vornale-$(uname -n).log" vornale "*.LZH" </dev/null >/dev/null'
