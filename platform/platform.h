// What the program is given to work with: console, files, commands, clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dos/view.h"
#include "platform/clock.h"
#include "platform/interpreter_runner.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"

namespace platform {

struct Platform {
  Console& console;
  ProgramFiles& files;
  CommandRunner& commands;
  Clock& clock;
  dos::View& view;
};

// The longest line a DOS command interpreter takes.
inline constexpr std::size_t kLongestCommandLine = 124;

// Runs one line of at most 124 characters through the command runner and
// returns the interpreter's exit code; a longer one throws
// ProgramFailure("Illegal function call"). A redirection of the line that
// could not be written whole (the interpreter removed it) throws
// ProgramFailure with that file and the system's reason: what the line was
// to write is not there to be read. Once a stop signal has come, before
// the line or while it ran, throws RunStopped.
int run_command(Platform& platform, std::string_view line);
// The same, with the whole of how it ended (a built-in's failed host call).
CommandEnd run_command_end(Platform& platform, std::string_view line);

// Throws RunStopped once a stop signal has come.
void stop_if_asked();

// How many processes the system has stopped for want of memory in the run's
// control groups so far: a count that grew while a tool ran tells that
// memory ran out. Reads a few small files; 0 where nothing counts them.
std::uint64_t out_of_memory_kills();

// The error report: the message line ("<message> in module VORNALE  at
// address 1F3A:XXXX", the offset made from the message so that a failure
// always shows the same address), every file closed, then, unless keys or
// screen are redirected, "Hit any key to return to system" and a key. The
// caller then calls console.finish() and ends the run with exit code 1.
void show_error_report(Platform& platform, std::string_view message);

}  // namespace platform
