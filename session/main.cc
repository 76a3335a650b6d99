// The program's entry (vornale_main): the DOS view of the host, the system
// environment a DOS machine would have at boot, the console, then the run.
//
// "vornale --version" prints the version line and ends with 0 before
// anything else. Start-up problems (a VORNALE_DRIVES naming a missing
// folder, a start folder outside every drive, one the run cannot write to
// or too deep for its command lines, a PKZIP variable holding an option
// PKZIP.EXE does not know, a VORNALE_CODEPAGE that is no code page LHA.EXE
// knows) end the run before the screen is touched and before anything is
// changed: one line on standard error, exit code 2. A
// failure during the run shows the error report and ends with exit code 1;
// an orderly end gives 0, 3 when an archive was not converted, or 4 when
// the start folder is busy with another run or cannot be locked; Ctrl+C at
// a key wait ends the run with 130. Standard output that cannot be written
// turns the 0 of the help into 2 and that of a run into 5.
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "conversion/outcome_log.h"
#include "dos/directory_cache.h"
#include "dos/run.h"
#include "dos/view.h"
#include "platform/platform.h"
#include "platform/startup.h"
#include "session/command_line.h"
#include "session/run_report.h"
#include "session/session.h"
#include "record/session_state.h"
#include "session/start_checks.h"
#include "session/typed_words.h"
#include "session/vornale_main.h"

namespace {

// As a shell reports a program that the break key (SIGINT) ended.
constexpr int kEndedByBreak = 130;

// The words joined by blanks, for the words that count only as the whole
// tail.
std::string command_tail(const std::vector<std::string>& words) {
  std::string tail;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) tail.push_back(' ');
    tail += words[i];
  }
  return tail;
}

// The log of outcomes: --log, else VORNALE_LOG; none when neither names a file.
std::string log_file(const vornale::LogOption& option) {
  if (option.given) return option.file;
  const char* variable = std::getenv("VORNALE_LOG");
  return variable != nullptr ? variable : "";
}

// The programs the run starts see the run's drives, C: included when it is
// the start folder by default: their own working directory moves.
void pass_drives_on(const dos::DriveMap& drives) {
  ::setenv("VORNALE_DRIVES", drives.describe().c_str(), 1);
}

// A start-up problem: its line on standard error, and exit code 2.
int start_problem(const std::string& problem) {
  std::fprintf(stderr, "vornale: %s\n", problem.c_str());
  return 2;
}

void report_unwritable_output(int error) {
  std::fprintf(stderr, "vornale: cannot write to standard output: %s\n", std::strerror(error));
}

// The version line on standard output; a line that cannot be written is a
// problem before the screen.
int print_version() {
  const std::string line = "VORNALE " + std::string(vornale::kVersionText) + "\n";
  if (std::fputs(line.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    report_unwritable_output(errno != 0 ? errno : EIO);
    return 2;
  }
  return 0;
}

// The run's end once the final screen is written. When standard output
// could not be written (a full disk, a reader gone), one line says so: the
// help course then did nothing, like a version line that cannot be
// written, and a run that would have ended with 0 ends with 5. Any other
// code says more and stays.
int end_of_run(platform::Console& console, const vornale::SessionState& state, int code) {
  constexpr int kOutputLost = 5;
  console.finish();
  const int error = console.display().write_error();
  if (error == 0) return code;
  report_unwritable_output(error);
  if (code != 0) return code;
  return state.help_requested == 1 ? 2 : kOutputLost;
}

int end_with_error_report(platform::Platform& platform, const vornale::SessionState& state,
                          std::string_view message) {
  try {
    platform::show_error_report(platform, message);
  } catch (const platform::ProgramFailure&) {
    // The report itself could not be shown in full; the exit code still tells.
  }
  constexpr int kErrorReport = 1;
  return end_of_run(platform.console, state, kErrorReport);
}

int run_to_its_end(platform::Platform& platform, vornale::SessionState& state, const std::string& typed_tail) {
  try {
    vornale::run_session(state, platform, typed_tail);
  } catch (const platform::BreakKeyPressed&) {
    // Ctrl+C at a key wait: the run ends there, with nothing changed.
    return end_of_run(platform.console, state, kEndedByBreak);
  } catch (const platform::ProgramFailure& failure) {
    return end_with_error_report(platform, state, failure.message);
  } catch (const std::bad_alloc&) {
    return end_with_error_report(platform, state, "Out of memory");
  } catch (const std::exception&) {
    // A host failure no DOS name was given to still ends as a failure.
    return end_with_error_report(platform, state, "Device I/O error");
  }
  return end_of_run(platform.console, state, vornale::orderly_exit_code(state));
}

}  // namespace

int vornale::vornale_main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  const vornale::LogOption log_option = vornale::take_log_option(words);
  if (!log_option.problem.empty()) return start_problem(log_option.problem);
  const std::string tail = command_tail(words);
  if (vornale::tail_word(tail) == vornale::TailWord::version) return print_version();

  std::string problem;
  std::optional<dos::View> view = dos::View::from_environment(dos::directory_cache(), problem);
  if (!view) return start_problem(problem);
  // Every program of the run gives each name the same DOS name, and checks
  // the archive it deletes, through the run's journal (held in memory, so
  // that a run refused below has changed nothing); the DOS forms of the
  // host paths typed are the first names given.
  const dos::RunScope run;
  auto state = std::make_unique<vornale::SessionState>();
  const std::optional<std::string> typed_tail =
      vornale::read_typed_words(*state, words, *view, problem);
  if (!typed_tail) return start_problem(problem);
  // The help course changes nothing: any folder will do for it.
  const bool uses_start_folder = !state->listed_specs.empty() || !vornale::takes_help_course(*typed_tail);
  if (std::optional<std::string> refused = vornale::start_up_problem(*view, uses_start_folder))
    return start_problem(*refused);
  // The log is opened last of the start-up checks: a run refused before it
  // does not create it.
  state->log_path = log_file(log_option);
  if (uses_start_folder && !state->log_path.empty()) {
    state->log_descriptor = vornale::open_log(state->log_path, problem);
    if (state->log_descriptor < 0) return start_problem(problem);
  }
  pass_drives_on(view->drives());
  platform::supply_system_environment(platform::bundle_directory());
  std::error_code no_folder;
  const std::filesystem::path start_folder = std::filesystem::current_path(no_folder);
  if (!no_folder) platform::name_work_folder(start_folder);

  platform::Console console(platform::make_display(1), platform::make_keyboard(0));
  platform::ProgramFiles files(*view);
  std::unique_ptr<platform::CommandRunner> commands = platform::make_interpreter_runner(console, *view, dos::bundled_programs());
  std::unique_ptr<platform::Clock> clock = platform::make_system_clock();
  platform::Platform platform{console, files, *commands, *clock, *view};

  // Whatever ends the run, the archives it kept are named after the screen.
  return vornale::report_after_screen(*state, run_to_its_end(platform, *state, *typed_tail));
}
