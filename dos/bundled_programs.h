// The bundled programs are one executable acting on the name it was started
// as. A program file that is this very executable is started without exec:
// a fork of the running process calls the program's entry, which then sees
// what a freshly exec'd program would see. The interpreter can also run a
// line in the calling process itself (InterpreterRun).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/drives.h"

namespace dos {

// A program's main: the same arguments, its result is the exit code.
using ProgramEntry = int (*)(int argc, char** argv);

// Where the output of an interpreter run in the calling process goes, as it
// comes: its own output and messages, and those of the programs it starts.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void write(std::string_view bytes) = 0;
  // A descriptor that turns readable when the sink has work of its own to
  // do while it waits for bytes (a screen to draw again for a new terminal
  // size), or -1; `woken` then does it and empties the descriptor.
  virtual int wakeup_fd() const { return -1; }
  virtual void woken() {}
};

// One "/C" line for an interpreter run in the calling process. It starts
// as a fresh one would in `working_directory`: its own copy of `environment`,
// the other drives at their roots.
struct InterpreterRun {
  std::string_view line;
  const std::vector<std::string>* environment = nullptr;  // "NAME=value"
  const DriveMap* drives = nullptr;
  std::filesystem::path working_directory;
  int in = 0;                    // its standard input
  OutputSink* output = nullptr;  // its standard output and error
  // Polled between commands: true once the break key was pressed while no
  // program of its ran, which ends the line as it ends a forked interpreter.
  bool (*break_pressed)() = nullptr;
};

struct InterpreterResult {
  int exit_code = 0;
  std::filesystem::path final_directory;  // the host working directory it left
};

// Runs the line and returns; the process's working directory is where the
// line left it.
using InterpreterEntry = InterpreterResult (*)(const InterpreterRun& run);

struct BundledProgram {
  std::string_view name;  // "LHA.EXE": the file name it is started as
  ProgramEntry entry;
  // Set for the interpreter: run in the calling process, no fork.
  InterpreterEntry run_here = nullptr;
};
using BundledPrograms = std::span<const BundledProgram>;

// The program `name` (a file name, case ignored) stands for, or null.
ProgramEntry entry_named(BundledPrograms programs, std::string_view name);
// The program an executable started as `argv0` (a path) acts as, or null.
ProgramEntry entry_started_as(BundledPrograms programs, const char* argv0);

// The entry to call for `program` (a host path), when it is this executable
// (the same device and inode as /proc/self/exe, links followed) under one of
// the bundled names; null for every other file, a copy included, which is
// exec'd instead.
ProgramEntry bundled_entry(BundledPrograms programs, const std::filesystem::path& program);
// The same test, for a program that can run in the calling process.
InterpreterEntry bundled_interpreter(BundledPrograms programs, const std::filesystem::path& program);

// A descriptor that every bundled program started from now on keeps open
// (and the programs they start), as an exec'd program keeps one without
// close-on-exec: the lock of a run's start folder, which the commands the
// run started must hold until they end, even when the run itself is gone.
void keep_in_every_child(int fd);

// fork() with the standard streams' buffers written out first, so that
// neither process writes the other's pending output, and the DOS view's
// folder tables handed to the child with notices of its own. The entry
// runs ordinary code in the child, so the caller must have a single thread.
pid_t fork_flushed();

// In the child of fork_flushed, once its descriptors 0-2 and its working
// directory are in place: closes every other descriptor but `keep_fd`, the
// one kept in every child, the notices fork_flushed gave it and the run's
// journal (dos/run.h), gives
// every caught signal its default action (an ignored one stays ignored, as
// across exec), unblocks every signal, makes `envp` the environment, names
// the process after argv[0], lets the standard streams choose their
// buffering afresh, calls `entry` and exits with its result. An exception
// that leaves the entry ends the child as an uncaught one ends a program.
// With a `finished_fd`, the child closes its standard streams once the
// entry has returned and writes the exit code there (one int) before it
// ends, so that the parent can go on while the system tears the process
// down; a child that ends any other way writes nothing.
[[noreturn]] void run_entry_in_child(ProgramEntry entry, char** argv, char** envp, int keep_fd = -1,
                                     int finished_fd = -1);

}  // namespace dos
