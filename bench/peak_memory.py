#!/usr/bin/env python3
"""Runs a command and prints the peak resident memory of each program in its
process tree, by name: the run itself, LHA.EXE, PKZIP.EXE, COMMAND.COM, or a
peer's own programs. Every process's VmHWM (its own peak) is sampled from
/proc every 5 ms and the last value seen before it ends is kept, so a
process shorter than that may be missed; a program run many times shows
its largest run.

  bench/peak_memory.py [--out FILE] COMMAND [ARGS...]

Prints one line "NAME MB" per program, largest first (to FILE with --out),
and exits with the command's exit code."""
import os
import subprocess
import sys
import time


def children_of(root):
    parents = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as f:
                fields = f.read().rsplit(')', 1)[1].split()
            parents[int(entry)] = int(fields[1])
        except (OSError, IndexError, ValueError):
            pass
    tree, grown = {root}, True
    while grown:
        grown = False
        for pid, parent in parents.items():
            if parent in tree and pid not in tree:
                tree.add(pid)
                grown = True
    return tree


def peak_of(pid):
    try:
        name, peak = None, None
        with open(f'/proc/{pid}/status') as f:
            for line in f:
                if line.startswith('Name:'):
                    name = line.split(None, 1)[1].strip()
                elif line.startswith('VmHWM:'):
                    peak = int(line.split()[1])
        return name, peak
    except OSError:
        return None, None


def main():
    args = sys.argv[1:]
    out = sys.stdout
    if args[:1] == ['--out']:
        out = open(args[1], 'w')
        args = args[2:]
    child = subprocess.Popen(args)
    peaks = {}
    while child.poll() is None:
        for pid in children_of(child.pid):
            name, peak = peak_of(pid)
            if name and peak:
                peaks[name] = max(peaks.get(name, 0), peak)
        time.sleep(0.005)
    for name, kb in sorted(peaks.items(), key=lambda item: -item[1]):
        print(f'{name} {kb / 1024:.0f}', file=out)
    return child.returncode


if __name__ == '__main__':
    sys.exit(main())
