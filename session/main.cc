// The program's entry (vornale_main): the DOS view of the host, the system
// environment a DOS machine would have at boot, the console, then the run.
//
// The host options come first: "--help" prints the usage text and
// "--version" the version line, ending with 0 before anything else, and an
// unknown option ends the run with one line and exit code 2; "-n" makes the
// run a dry run, which writes nothing (session/dry_run.h). Start-up problems (a VORNALE_DRIVES naming a missing
// folder, a start folder outside every drive, one the run cannot write to
// or too deep for its command lines, a PKZIP variable holding an option
// PKZIP.EXE does not know, a VORNALE_CODEPAGE that is no code page LHA.EXE
// knows) end the run before the screen is touched and before anything is
// changed: one line on standard error, exit code 2. A
// failure during the run shows the error report, clears the run's own files
// and ~VRN, and after the screen writes one line on standard error naming
// the host file or folder and the system's reason; it ends with exit code
// 1, or 3 once the conversions had begun;
// an orderly end gives 0, 3 when an archive was not converted, or 4 when
// the start folder is busy with another run or cannot be locked; Ctrl+C at
// a key wait ends the run with 130. Standard output that cannot be written
// turns the 0 of the help into 2 and that of a run into 5. SIGINT, SIGTERM
// or SIGHUP stop the run (the program at work stops too, and the run clears
// its files); once the final screen is left and the terminal given back,
// the program ends by that signal, which a shell reports as 128 + its
// number.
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
#include "conversion/work_folder.h"
#include "dos/directory_cache.h"
#include "dos/view.h"
#include "platform/platform.h"
#include "platform/startup.h"
#include "process/stop_request.h"
#include "run/run.h"
#include "run/run_names.h"
#include "session/command_line.h"
#include "session/run_report.h"
#include "session/dry_run.h"
#include "session/host_options.h"
#include "session/session.h"
#include "record/session_state.h"
#include "session/start_checks.h"
#include "session/typed_words.h"
#include "session/usage_text.h"
#include "session/vornale_main.h"

namespace {

// As a shell reports a program that a signal ended.
int ended_by(int signal_number) { return 128 + signal_number; }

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

// A text on standard output (the version line, the usage); a text that
// cannot be written is a problem before the screen.
int print_text(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    report_unwritable_output(errno != 0 ? errno : EIO);
    return 2;
  }
  return 0;
}

// The line after the error report's screen: the host file or folder of the
// failure and the system's reason, as far as they are known.
void report_failure_cause(const platform::ProgramFailure& failure) {
  const std::string cause = platform::failure_cause(failure);
  std::fprintf(stderr, "vornale: %s\n", cause.empty() ? failure.message.c_str() : cause.c_str());
}

// The run's end once the final screen is written. When standard output
// could not be written (a full disk, a reader gone), one line says so: the
// help course then did nothing, like a version line that cannot be
// written, and a run that would have ended with 0 ends with 5. Any other
// code says more and stays. After an error report, the line of its cause
// comes first.
int end_of_run(platform::Console& console, const vornale::SessionState& state, int code,
               const platform::ProgramFailure* failure = nullptr) {
  constexpr int kOutputLost = 5;
  console.finish();
  if (failure != nullptr) report_failure_cause(*failure);
  for (const std::string& note : state.notes_after_screen) std::fprintf(stderr, "vornale: %s\n", note.c_str());
  const int error = console.display().write_error();
  if (error == 0) return code;
  report_unwritable_output(error);
  if (code != 0) return code;
  return state.help_requested == 1 ? 2 : kOutputLost;
}

int end_with_error_report(platform::Platform& platform, const vornale::SessionState& state,
                          const platform::ProgramFailure& failure, const std::filesystem::path& start_folder) {
  try {
    platform::show_error_report(platform, failure.message);
  } catch (const platform::ProgramFailure&) {
    // The report itself could not be shown in full; the exit code still tells.
  }
  vornale::clear_after_failure(state, platform, start_folder);
  return end_of_run(platform.console, state, vornale::failure_exit_code(state), &failure);
}

int run_to_its_end(platform::Platform& platform, vornale::SessionState& state, const std::string& typed_tail,
                   const std::filesystem::path& start_folder) {
  try {
    vornale::run_session(state, platform, typed_tail);
  } catch (const platform::RunStopped& stopped) {
    // Ctrl+C at a key wait, or a stop signal before the start folder was
    // the run's: the run ends there, with nothing changed.
    return end_of_run(platform.console, state, ended_by(stopped.signal_number));
  } catch (const platform::ProgramFailure& failure) {
    return end_with_error_report(platform, state, failure, start_folder);
  } catch (const std::bad_alloc&) {
    return end_with_error_report(platform, state, {"Out of memory", "", std::strerror(ENOMEM)}, start_folder);
  } catch (const std::exception& error) {
    // A host failure no DOS name was given to still ends as a failure.
    return end_with_error_report(platform, state, {"Device I/O error", "", error.what()}, start_folder);
  }
  // A stop signal that came after the last command still ends the run by it.
  if (state.stopped_by_signal == 0) state.stopped_by_signal = process::stop_signal();
  if (state.stopped_by_signal != 0) return end_of_run(platform.console, state, ended_by(state.stopped_by_signal));
  return end_of_run(platform.console, state, vornale::orderly_exit_code(state));
}

// "vornale -n": the settings are checked as for a run, the folders are
// not, since nothing is written to them.
int dry_run_of(vornale::SessionState& state, const dos::View& view, const std::string& typed_tail) {
  if (state.listed_specs.empty() && vornale::takes_help_course(typed_tail))
    return start_problem("the dry run needs a file spec, as in vornale -n '*.LZH'; see vornale --help");
  if (std::optional<std::string> refused = vornale::settings_problem()) return start_problem(*refused);
  const int code = vornale::dry_run(state, view, typed_tail, stdout);
  for (const std::string& note : state.notes_after_screen) std::fprintf(stderr, "vornale: %s\n", note.c_str());
  return code;
}

int run_program(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  const vornale::LogOption log_option = vornale::take_log_option(words);
  if (!log_option.problem.empty()) return start_problem(log_option.problem);
  std::string problem;
  const std::optional<vornale::HostOptions> options =
      vornale::read_host_options(words, problem);
  if (!options) return start_problem(problem);
  if (options->usage) return print_text(vornale::usage_text());
  if (options->version) return print_text("VORNALE " + std::string(vornale::kVersionText) + "\n");

  std::optional<dos::View> view =

      dos::View::from_environment(dos::directory_cache(run::process_run_names()), problem);
  if (!view) return start_problem(problem);
  // Every program of the run gives each name the same DOS name, and checks
  // the archive it deletes, through the run's journal (held in memory, so
  // that a run refused below has changed nothing); the DOS forms of the
  // host paths typed are the first names given.
  const run::RunScope run;
  auto state = std::make_unique<vornale::SessionState>();
  const std::optional<std::string> typed_tail =
      vornale::read_typed_words(*state, options->words, *view, problem);
  if (!typed_tail) return start_problem(problem);
  if (options->dry_run) return dry_run_of(*state, *view, *typed_tail);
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

  platform::Console console(platform::make_display(1), platform::make_keyboard(0));
  platform::ProgramFiles files(*view);
  std::unique_ptr<platform::CommandRunner> commands = platform::make_interpreter_runner(console, *view, dos::bundled_programs());
  std::unique_ptr<platform::Clock> clock = platform::make_system_clock();
  platform::Platform platform{console, files, *commands, *clock, *view};

  // Whatever ends the run, the archives it kept are named after the screen.
  return vornale::report_after_screen(*state, run_to_its_end(platform, *state, *typed_tail, start_folder));
}

}  // namespace

int vornale::vornale_main(int argc, char** argv) {
  const int code = run_program(argc, argv);
  // The console is gone, the terminal's modes given back: a run a signal
  // stopped ends by that signal, so that a shell or a script running it
  // sees what ended it; one that comes from now on ends it at once.
  std::fflush(nullptr);
  process::end_by_stop_signal();
  return code;
}
