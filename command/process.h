// Starting an external program directly (fork and execve, never a host
// shell; a bundled one by fork alone) and waiting for it, its output
// relayed to a sink when the interpreter has no descriptor of its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dos/bundled_programs.h"

namespace command {

struct ProgramStart {
  std::filesystem::path program;        // host path; also argv[0]
  std::vector<std::string> arguments;   // argv[1..]
  std::vector<std::string> environment; // "NAME=value"
  std::filesystem::path working_directory;
  int in = 0, out = 1, err = 2;         // become the child's 0, 1, 2
  // Where an out or err of -1 goes: a pipe whose bytes are handed to it as
  // they come, until the program and what it started have closed it.
  dos::OutputSink* relay = nullptr;
  // Set when `program` is this executable: the entry runs in a fork, no exec.
  dos::ProgramEntry entry = nullptr;
};

// The exit code & 0xFF, or 128 + the signal number for a program killed by
// a signal (so it always counts as a failure). Nothing when the program
// could not be started at all (not executable, not a host program). A stop
// signal that comes meanwhile is passed on to the program, which ends as it
// asks; a program that the break key (SIGINT) ended asks for a stop of the
// run itself (process/stop_request.h). The program gets SIGPIPE at its
// default.
std::optional<int> run_program(const ProgramStart& start);

// A bundled program ends by writing its exit code, and run_program returns
// then, while the system still tears the process down; the next
// run_program reaps it. This waits for every such program still ending, so
// that nothing a command line started outlives it.
void reap_ending_programs();

}  // namespace command
