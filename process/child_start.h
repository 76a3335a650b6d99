// Starting a program of this executable without exec: a fork of the running
// process calls the program's entry, which then sees what a freshly exec'd
// program would see. What keeps state across a fork (the DOS view's folder
// tables, a run's journal, the start folder's lock) takes part through hooks
// the executable sets as one list, so that this library names none of it.
#pragma once

#include <sys/types.h>

#include <vector>

namespace process {

// A program's main: the same arguments, its result is the exit code.
using ProgramEntry = int (*)(int argc, char** argv);

// Called around every fork_flushed, in the order of the list: `before`
// in the parent, `after` in both processes (true in the child). `kept`
// gives a descriptor every child keeps open, or -1. Any of them may be null.
struct ForkHooks {
  void (*before)() = nullptr;
  void (*after)(bool in_child) = nullptr;
  int (*kept)() = nullptr;
};
// Makes `hooks` the list called around every fork_flushed from now on.
void set_fork_hooks(std::vector<ForkHooks> hooks);

// fork() with the standard streams' buffers written out first, so that
// neither process writes the other's pending output, and the hooks called
// around it. The parent passes a stop on to the child until it waits for
// it (stop_request.h); the child starts with the stop signals at their
// default action. The entry runs ordinary code in the child, so the caller must
// have a single thread.
pid_t fork_flushed();

// In the child of fork_flushed, once its descriptors 0-2 and its working
// directory are in place: closes every other descriptor but `keep_fd` and
// those the hooks keep, gives every caught signal its default action (an
// ignored one stays ignored, as across exec), unblocks every signal, makes
// `envp` the environment, names the process after argv[0], lets the
// standard streams choose their buffering afresh, calls `entry` and exits
// with its result. An exception that leaves the entry ends the child as an
// uncaught one ends a program. With a
// `finished_fd`, the child closes its standard streams once the entry has
// returned and writes the exit code there (one int, 0 to 255, as the exit
// status shows it) before it ends, so that
// the parent can go on while the system tears the process down; a child
// that ends any other way writes nothing.
// `output` tells what the caller knows of the descriptor on 1.
enum class StandardOutput { unknown, no_terminal };
[[noreturn]] void run_entry_in_child(ProgramEntry entry, char** argv, char** envp, int keep_fd = -1,
                                     int finished_fd = -1, StandardOutput output = StandardOutput::unknown);

// In a program run_entry_in_child started: its file mode creation mask as
// the system showed it at the start, read with the signal masks (umask()
// tells it only by setting it); -1 in any other process, or when not shown.
int umask_at_start();

}  // namespace process
