#include "platform/platform.h"

#include <cstdio>
#include <string>

#include "dos/directory_cache.h"
#include "process/stop_request.h"
#include "tools/memory_limit.h"

namespace platform {
namespace {

// The location in the report: a fixed segment, and an offset made from the
// message, so that each failure always shows the same address.
std::string report_address(std::string_view message) {
  std::uint32_t hash = 2166136261u;
  for (char c : message) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", 0x1F3Au, static_cast<unsigned>(hash & 0xFFFFu));
  return text;
}

}  // namespace

void stop_if_asked() {
  if (const int stop = process::stop_signal(); stop != 0) throw RunStopped{stop};
}

std::uint64_t out_of_memory_kills() { return tools::out_of_memory_kills(); }

int run_command(Platform& platform, std::string_view line) { return run_command_end(platform, line).code; }

CommandEnd run_command_end(Platform& platform, std::string_view line) {
  if (line.size() > kLongestCommandLine) {
    fail("Illegal function call", "command line of " + std::to_string(line.size()) + " characters",
         "longer than the " + std::to_string(kLongestCommandLine) + " a command line holds");
  }
  stop_if_asked();
  CommandEnd end = platform.commands.run(line);
  // Whatever the command and its programs changed, the next lookup takes.
  platform.view.folder_cache().command_ended();
  stop_if_asked();
  if (end.failed_write) fail(*end.failed_write);
  return end;
}

void show_error_report(Platform& platform, std::string_view message) {
  Console& console = platform.console;
  console.print_line("");
  console.print_line(std::string(message) + " in module VORNALE  at address " + report_address(message));
  try {
    platform.files.close_all();
  } catch (const ProgramFailure&) {
    // The run is ending with the first failure; a later one adds nothing.
  }
  if (console.keyboard().redirected() || console.display().redirected()) return;
  console.print_line("");
  console.print_text("Hit any key to return to system");
  console.keyboard().short_pause();
  console.keyboard().discard_typeahead();
  try {
    console.wait_for_key();
  } catch (const RunStopped&) {
    // Any key returns to the system, the break key too; a stop signal ends
    // the wait as well, and the run's end tells it.
  }
  console.print_line("");
}

}  // namespace platform
