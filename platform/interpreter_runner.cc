// The interpreter runner. The interpreter is started directly (never through
// a host shell) as {COMSPEC, "/C", line}, with the program's environment plus
// VORNALE_CWD_FD (and VORNALE_LIVE_OUTPUT=1 while the screen is drawn), in
// the current directory. Its standard output and error
// are one pipe whose bytes go into the console as they come; its standard
// input is the program's. Before it exits it writes its final host working
// directory to the descriptor VORNALE_CWD_FD names, and the program moves
// there; a redirection it could not write follows, after a NUL, as its
// errno and host path. A third pipe, closed by a successful exec, carries the news of a
// failed one. The bundled interpreter is neither forked nor exec'd: it runs
// the line in this process, on a fresh environment of its own, its output
// going into the console as it comes, and the program takes over the
// directory it leaves. A stop signal reaches the program at work (passed on
// by pid, or from the terminal), and the interpreter ends its line before
// its next command; a forked interpreter that a stop signal ended asks for
// the stop here too.
#include "platform/interpreter_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/output_relay.h"
#include "dos/unique_fd.h"
#include "dos/view.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "process/child_start.h"
#include "process/stop_request.h"
#include "tools/live_line.h"

extern char** environ;

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kComspec = "COMSPEC=";
constexpr std::string_view kCwdVariable = "VORNALE_CWD_FD=";

// Reads until end of file.
std::string read_all(int fd) {
  std::string all;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return all;
    all.append(buffer, static_cast<std::size_t>(n));
  }
}

// The first environment entry that begins exactly with "COMSPEC=".
const char* comspec_value() {
  for (char** entry = environ; entry && *entry; ++entry) {
    if (std::string_view(*entry).substr(0, kComspec.size()) == kComspec) {
      return *entry + kComspec.size();
    }
  }
  return nullptr;
}

// The host file of the interpreter; a DOS path goes through the view.
fs::path interpreter_path(const dos::View& view) {
  const char* value = comspec_value();
  if (value != nullptr && value[0] == '/') return value;
  const std::string_view named = value ? value : "\\COMMAND.COM";
  const dos::Result<dos::Location> where = view.locate(named);
  if (!where.ok() || !where.value.exists || where.value.is_directory) {
    const std::string place = where.ok() ? where.value.host_path.string() : "COMSPEC " + std::string(named);
    fail("Illegal function call", place,
         where.ok() ? (where.value.exists ? EISDIR : ENOENT) : dos::errno_of(where.error));
  }
  return where.value.host_path;
}

// The report of a forked interpreter: its final directory, then for a
// redirection it could not write ("W") or each other failed host call ("C"):
// NUL, the letter, the errno, NUL and the host path.
struct InterpreterReport {
  std::string directory;
  std::optional<dos::HostFailure> failed_write;
  std::vector<dos::HostFailure> failed_calls;
};

InterpreterReport parse_report(const std::string& text) {
  InterpreterReport report;
  std::size_t at = text.find('\0');
  report.directory = text.substr(0, at);
  while (at != std::string::npos && at + 1 < text.size()) {
    const std::size_t path_start = text.find('\0', at + 1);
    if (path_start == std::string::npos) break;
    const std::size_t next = text.find('\0', path_start + 1);
    const char kind = text[at + 1];
    const int error_number = std::atoi(text.substr(at + 2, path_start - at - 2).c_str());
    dos::HostFailure failure{text.substr(path_start + 1, next == std::string::npos ? std::string::npos : next - path_start - 1),
                             error_number != 0 ? error_number : EIO};
    if (kind == 'W') report.failed_write = failure;
    if (kind == 'C') report.failed_calls.push_back(failure);
    at = next;
  }
  return report;
}

// The exit code of a waited-for child; 128 + the signal that ended it.
int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// The environment a new interpreter gets: the program's, without a report
// descriptor of its own; and, while the screen is drawn as output comes,
// the word that the tools' output is watched (their lines in progress are
// worth showing then; a transcript gets their final lines only).
std::vector<std::string> interpreter_environment(bool output_watched) {
  const std::string live = std::string(tools::kLiveOutputVariable) + "=";
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    if (text.substr(0, kCwdVariable.size()) == kCwdVariable || text.substr(0, live.size()) == live) continue;
    entries.emplace_back(text);
  }
  if (output_watched) entries.push_back(live + "1");
  return entries;
}

class ConsoleSink : public dos::OutputSink {
 public:
  explicit ConsoleSink(Console& console) : console_(console) {}
  void write(std::string_view bytes) override { console_.write_command_output(bytes); }
  int wakeup_fd() const override { return console_.wakeup_fd(); }
  void woken() override { console_.redraw_if_resized(); }

 private:
  Console& console_;
};

class InterpreterRunner : public CommandRunner {
 public:
  InterpreterRunner(Console& console, dos::View& view, dos::BundledPrograms bundled)
      : console_(console), view_(view), bundled_(bundled) {}

  CommandEnd run(std::string_view line) override {
    const fs::path program = interpreter_path(view_);
    if (const dos::InterpreterEntry here = interpreter_entry(program)) return run_here(here, line);
    // Both ends close on exec unless the child clears the flag.
    dos::Pipe output, directory, exec_error;
    // Without descriptors for its pipes the interpreter cannot be started.
    if (!output.open() || !directory.open() || !exec_error.open()) {
      fail("Illegal function call", "pipe2 for " + program.string(), errno);
    }

    // Everything the child needs is made before fork: up to exec it only
    // calls async-signal-safe functions.
    const std::string program_text = program.string();
    const std::string line_text(line);
    std::vector<char*> argv = {const_cast<char*>(program_text.c_str()),
                               const_cast<char*>("/C"),
                               const_cast<char*>(line_text.c_str()), nullptr};
    const std::string cwd_entry = std::string(kCwdVariable) + std::to_string(directory.write_end.get());
    const std::vector<std::string> environment = interpreter_environment(!console_.display().redirected());
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(const_cast<char*>(cwd_entry.c_str()));
    envp.push_back(nullptr);
    const std::string cwd = view_.host_current_directory().string();

    console_.begin_command();
    const pid_t child = process::fork_flushed();
    if (child < 0) {
      const int error = errno;
      console_.end_command();
      fail(error == ENOMEM || error == EAGAIN ? "Out of memory" : "Illegal function call",
           "fork for " + program.string(), error);
    }
    if (child == 0) {
      ::dup2(output.write_end.get(), STDOUT_FILENO);
      ::dup2(output.write_end.get(), STDERR_FILENO);
      ::fcntl(directory.write_end.get(), F_SETFD, 0);  // the interpreter inherits it
      if (::chdir(cwd.c_str()) != 0) {
        // Starts where the program itself is; its report still brings it back.
      }
      ::execve(argv[0], argv.data(), envp.data());
      // The errno of the failed exec, as one byte: every errno fits.
      const char marker = static_cast<char>(errno != 0 ? errno : EIO);
      ssize_t ignored = ::write(exec_error.write_end.get(), &marker, 1);
      (void)ignored;
      ::_exit(127);
    }
    output.write_end.reset();
    directory.write_end.reset();
    exec_error.write_end.reset();

    const std::string exec_failure = read_all(exec_error.read_end.get());
    const bool started = exec_failure.empty();
    if (started) {
      ConsoleSink sink(console_);
      dos::relay_output(output.read_end.get(), sink);
    }
    const int status = wait_for(child);
    const InterpreterReport reported = parse_report(started ? read_all(directory.read_end.get()) : "");
    console_.end_command();
    if (!started) fail("Illegal function call", "execve " + program_text, static_cast<unsigned char>(exec_failure[0]));
    if (!reported.directory.empty()) take_over_directory(reported.directory);
    return CommandEnd{exit_code_of(status), reported.failed_write, reported.failed_calls};
  }

 private:
  // Whether the interpreter file is this executable is asked once per path:
  // the run keeps the interpreter it began with, as a forked one would be
  // the same file for the whole of one line.
  dos::InterpreterEntry interpreter_entry(const fs::path& program) {
    if (program != checked_program_) {
      checked_entry_ = dos::bundled_interpreter(bundled_, program);
      checked_program_ = program;
    }
    return checked_entry_;
  }

  CommandEnd run_here(dos::InterpreterEntry entry, std::string_view line) {
    const std::vector<std::string> environment = interpreter_environment(!console_.display().redirected());
    ConsoleSink sink(console_);
    dos::InterpreterRun run;
    run.line = line;
    run.environment = &environment;
    run.drives = &view_.drives();
    run.folders = &view_.folder_cache();
    run.working_directory = view_.host_current_directory();
    run.working_directory_canonical = true;  // the view's folders hold no link
    run.output = &sink;

    console_.begin_command();
    dos::InterpreterResult result;
    // The line starts in the view's folder; the process stands there already
    // when the last line left it there.
    const bool entered = run.working_directory == stands_in_ || enter(run.working_directory);
    try {
      result = entry(run);
    } catch (...) {
      stands_in_.clear();
      console_.end_command();
      throw;
    }
    console_.end_command();
    if (entered) {
      follow_line_directory(result.final_directory);
    } else {
      take_over_directory(result.final_directory.string());
    }
    return CommandEnd{result.exit_code, result.failed_write, result.failed_calls};
  }

  // chdir, remembered: the process stands there until the runner moves it.
  bool enter(const fs::path& dir) {
    const bool entered = ::chdir(dir.c_str()) == 0;
    stands_in_ = entered ? dir : fs::path();
    return entered;
  }

  // A line run here moved the process itself, as its view moved (its CD
  // enters each folder): the program's view follows; a folder it cannot
  // show sends the process back to the view's.
  void follow_line_directory(const fs::path& final_dir) {
    stands_in_ = final_dir;
    if (final_dir == view_.host_current_directory() || view_.follow_host_directory(final_dir) == dos::Error::none)
      return;
    if (!enter(view_.host_current_directory())) {
      // Nowhere better to be; the next command starts in the view's directory.
    }
  }

  static int wait_for(pid_t child) {
    int status = 0;
    if (process::wait_for_child(child, &status) < 0 || !WIFSIGNALED(status)) return status;
    const int signal_number = WTERMSIG(status);
    if (signal_number == SIGINT || signal_number == SIGTERM || signal_number == SIGHUP) {
      process::request_stop(signal_number);
    }
    return status;
  }

  void take_over_directory(const std::string& host_dir) {
    // A directory the view cannot show (outside every drive, or gone) is not
    // taken over: the program stays where its view is.
    if (enter(host_dir) &&
        (host_dir == view_.host_current_directory().string() ||  // the command stayed where it began
         view_.follow_host_directory(host_dir) == dos::Error::none)) {
      return;
    }
    if (!enter(view_.host_current_directory())) {
      // Nowhere better to be; the next command starts in the view's directory.
    }
  }

  Console& console_;
  dos::View& view_;
  dos::BundledPrograms bundled_;
  fs::path checked_program_;
  dos::InterpreterEntry checked_entry_ = nullptr;
  // Where this runner last moved the process (empty: not known). Nothing
  // else moves it without the view following (a failed run's clearing goes
  // back to the start folder, its view too), so a line that starts in the
  // view's folder needs no chdir when the process stands there.
  fs::path stands_in_;
};

}  // namespace

std::unique_ptr<CommandRunner> make_interpreter_runner(Console& console, dos::View& view,
                                                       dos::BundledPrograms bundled) {
  return std::make_unique<InterpreterRunner>(console, view, bundled);
}

}  // namespace platform
