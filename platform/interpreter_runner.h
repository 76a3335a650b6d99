// Running one command line through the command interpreter, as the program's
// every outside action does.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "dos/bundled_programs.h"
#include "dos/error.h"

namespace dos { class View; }

namespace platform {

class Console;

// How a command line ended: the interpreter's exit code, and the first of
// its redirections it could not write whole (the interpreter removed it).
struct CommandEnd {
  int code = 0;
  std::optional<dos::HostFailure> failed_write;
  // The other host calls of built-ins that failed (MD, a folder DIR could
  // not read), in order: why the command did not do all it was to do.
  std::vector<dos::HostFailure> failed_calls;
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs the line and returns when it has ended; failures to start throw
  // ProgramFailure. The folder cache has been told of every change the line
  // made: by the view for its own, as programs_ended for a program's.
  virtual CommandEnd run(std::string_view line) = 0;
};

// COMSPEC (a host path, or a DOS path through the view; else \COMMAND.COM on
// the current drive) started with "/C" and the line, its standard output and
// error written into the console as they come, its final working directory
// taken over through the descriptor named by VORNALE_CWD_FD. An interpreter
// that is one of `bundled` in this executable runs in this process, without
// fork or exec, with the same output, directory and environment.
std::unique_ptr<CommandRunner> make_interpreter_runner(Console& console, dos::View& view,
                                                       dos::BundledPrograms bundled = {});

}  // namespace platform
