// The bundled programs are one executable acting on the name it was started
// as. A program file that is this very executable is started without exec
// (process/child_start.h). The interpreter can also run a line in the
// calling process itself (InterpreterRun).
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/drives.h"
#include "dos/error.h"
#include "dos/identity.h"
#include "process/child_start.h"

namespace dos {

class DirectoryCache;

// A program's main: the same arguments, its result is the exit code.
using ProgramEntry = process::ProgramEntry;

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
  DirectoryCache* folders = nullptr;  // the caller's folder cache, which its view shares
  std::filesystem::path working_directory;
  bool working_directory_canonical = false;  // it holds no link: taken as it is
  int in = 0;                    // its standard input
  OutputSink* output = nullptr;  // its standard output and error
  // Polled between commands besides the process's stop request: true
  // ends the line there.
  bool (*break_pressed)() = nullptr;
};

struct InterpreterResult {
  int exit_code = 0;
  std::filesystem::path final_directory;  // the host working directory it left
  // The first redirection it could not write whole (removed by then).
  std::optional<HostFailure> failed_write;
  // The other host calls of built-ins that failed (MD, DIR's reading of a
  // folder), in order.
  std::vector<HostFailure> failed_calls;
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

// The programs of this executable, as its main() gave them (none until
// then): every entry finds the table here, so that all share one shape.
void set_bundled_programs(BundledPrograms programs);
BundledPrograms bundled_programs();

// The hooks that look up the running executable in the parent before a fork,
// for the child's look-ups of program files.
process::ForkHooks bundled_programs_fork_hooks();

// The program `name` (a file name, case ignored) stands for, or null.
ProgramEntry entry_named(BundledPrograms programs, std::string_view name);
// The program an executable started as `argv0` (a path) acts as, or null.
ProgramEntry entry_started_as(BundledPrograms programs, const char* argv0);

// The entry to call for `program` (a host path), when it is this executable
// (the same device and inode as /proc/self/exe, links followed) under one of
// the bundled names; null for every other file, a copy included, which is
// exec'd instead.
ProgramEntry bundled_entry(BundledPrograms programs, const std::filesystem::path& program);
// The same, for a program file whose identity the caller has just looked up
// (the program search's): no second look.
ProgramEntry bundled_entry(BundledPrograms programs, const std::filesystem::path& program, const ObjectId& file);
// Whether `file` is this very executable (links followed).
bool is_this_executable(const ObjectId& file);
// The same test, for a program that can run in the calling process.
InterpreterEntry bundled_interpreter(BundledPrograms programs, const std::filesystem::path& program);

}  // namespace dos
