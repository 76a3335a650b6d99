// COMMAND.COM: "COMMAND.COM /C line" runs one line over the DOS view and
// exits with the ERRORLEVEL it leaves (the last external program's exit
// code, 0 when none ran). Without /C it reads lines from standard input,
// showing the prompt, until EXIT or the end of the input. SIGINT, SIGTERM
// and SIGHUP stop it before its next command (the program at work gets them
// too) and it then ends by that signal, its directory reported first.
//
// The working-directory report: when VORNALE_CWD_FD names a descriptor, it
// is kept out of every program started (close-on-exec, and the variable is
// removed), and the final host working directory is written to it (the
// absolute path's bytes, no newline) just before exiting; when a
// redirection could not be written whole, a NUL, "W", the errno in
// decimal, a NUL and that file's host path follow; for each other host call
// of a built-in that failed (MD, a folder DIR could not read), the same
// with "C".
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <exception>
#include <string>
#include <vector>

#include "command/command_com.h"
#include "command/command_line.h"
#include "command/interpreter.h"
#include "dos/directory_cache.h"
#include "dos/full_io.h"
#include "dos/view.h"
#include "process/stop_request.h"
#include "run/conversion_record.h"
#include "run/run_names.h"

extern char** environ;

namespace {

std::optional<int> take_report_descriptor() {
  const char* value = std::getenv("VORNALE_CWD_FD");
  if (!value) return std::nullopt;
  char* end = nullptr;
  long fd = std::strtol(value, &end, 10);
  ::unsetenv("VORNALE_CWD_FD");
  if (end == value || *end != '\0' || fd < 0 || fd > 65535) return std::nullopt;
  if (::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) != 0) return std::nullopt;
  return static_cast<int>(fd);
}

void report_directory(std::optional<int> fd, const dos::View& view, const command::Interpreter& interpreter) {
  if (!fd) return;
  std::string report = view.host_current_directory().string();
  const auto add = [&report](char kind, const dos::HostFailure& failure) {
    report += std::string(1, '\0') + kind + std::to_string(failure.error_number) + '\0' + failure.place;
  };
  if (interpreter.failed_write()) add('W', *interpreter.failed_write());
  for (const dos::HostFailure& failure : interpreter.failed_calls()) add('C', failure);
  dos::write_all(*fd, report);
  ::close(*fd);
}

bool is_slash_c(std::string_view word) {
  return word.size() >= 2 && word[0] == '/' && (word[1] == 'C' || word[1] == 'c');
}

// Reads one line of standard input without its end; nothing at the end.
std::optional<std::string> read_input_line() {
  std::string line;
  char c;
  while (true) {
    ssize_t got = ::read(0, &c, 1);
    if (got <= 0) {
      if (line.empty()) return std::nullopt;
      return line;
    }
    if (c == '\n') return line;
    if (c != '\r') line.push_back(c);
  }
}

}  // namespace

namespace command {

int command_com_main(int argc, char** argv) {
  // A reader that goes away makes writes fail instead of ending the
  // interpreter before it reports its directory.
  std::signal(SIGPIPE, SIG_IGN);
  // A stop signal ends the line before its next command, once the program
  // at work (which gets it too) has ended; the interpreter then ends by it.
  process::catch_stop_signals();
  std::optional<int> report_fd = take_report_descriptor();
  std::string problem;
  std::optional<dos::View> view =
      dos::View::from_environment(dos::directory_cache(run::process_run_names()), problem);
  if (!view) {
    std::cerr << "COMMAND.COM: " << problem << "\n";
    if (report_fd) ::close(*report_fd);
    return 2;
  }
  Interpreter interpreter(*view, Environment::from_block(environ), {}, dos::bundled_programs(),
                          &run::conversion_delete_guard());

  // Switches before /C (such as /E:1024) are accepted and ignored.
  int first = 1;
  while (first < argc && argv[first][0] == '/' && !is_slash_c(argv[first])) ++first;
  if (first < argc && is_slash_c(argv[first])) {
    std::string line(argv[first] + 2);
    for (int i = first + 1; i < argc; ++i) {
      if (!line.empty()) line += ' ';
      line += argv[i];
    }
    interpreter.run_line(line);
  } else {
    while (!interpreter.exit_requested()) {
      interpreter.out().line();
      interpreter.out().text(interpreter.prompt());
      interpreter.out().flush();
      auto line = read_input_line();
      if (!line) break;
      interpreter.run_line(*line);
    }
  }
  interpreter.out().flush();
  report_directory(report_fd, *view, interpreter);
  std::cout.flush();
  process::end_by_stop_signal();
  if (const int stop = process::stop_signal(); stop != 0) return 128 + stop;
  return interpreter.errorlevel();
}

dos::InterpreterResult command_com_here(const dos::InterpreterRun& run) {
  dos::InterpreterResult result;
  result.final_directory = run.working_directory;
  dos::Result<dos::View> view = dos::View::create(*run.drives, run.working_directory, *run.folders,
                                                  run.working_directory_canonical);
  if (!view.ok()) {
    run.output->write("COMMAND.COM: the working directory " + run.working_directory.string() +
                      " is on no drive of VORNALE_DRIVES (" + run.drives->describe() + ")\n");
    result.exit_code = 2;
    return result;
  }
  std::vector<char*> block;
  for (const std::string& entry : *run.environment) block.push_back(const_cast<char*>(entry.c_str()));
  block.push_back(nullptr);
  Streams streams;
  streams.in = run.in;
  streams.sink = run.output;
  try {
    Interpreter interpreter(view.value, Environment::from_block(block.data()), streams, dos::bundled_programs(),
                            &run::conversion_delete_guard());
    interpreter.set_break_check(run.break_pressed);
    interpreter.run_line(run.line);
    interpreter.out().flush();
    const int stop = process::stop_signal();
    result.exit_code = interpreter.broken() ? 128 + (stop != 0 ? stop : SIGINT) : interpreter.errorlevel();
    result.failed_write = interpreter.failed_write();
    result.failed_calls = interpreter.failed_calls();
  } catch (const std::exception&) {
    // Ends the line as an abort ends a forked interpreter; the run goes on.
    result.exit_code = 128 + SIGABRT;
  }
  result.final_directory = view.value.host_current_directory();
  return result;
}

}  // namespace command
