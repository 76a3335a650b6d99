#include "command/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "dos/full_io.h"
#include "dos/output_relay.h"
#include "dos/unique_fd.h"
#include "process/child_start.h"
#include "process/stop_request.h"

namespace command {

namespace {

// NUL on `target`, for a stream the interpreter itself was started without.
bool null_on(int target) {
  const int null = ::open("/dev/null", O_RDWR);
  if (null < 0) return false;
  const bool placed = null == target || ::dup2(null, target) == target;
  if (null != target) ::close(null);
  return placed;
}

// Makes sources[i] the child's descriptor i, open across exec. When no
// source stands on another's place (each is its own or above 2), each goes
// straight there; else all three are moved out of the way first, so that
// one target never overwrites a source another target still needs.
bool place_standard_handles(const int sources[3]) {
  bool straight = true;
  for (int i = 0; i < 3; ++i) straight = straight && (sources[i] == i || sources[i] > 2);
  if (straight) {
    for (int i = 0; i < 3; ++i) {
      // In place, it only loses its close-on-exec flag (and shows whether it is open).
      const bool placed = sources[i] == i ? ::fcntl(i, F_SETFD, 0) == 0 : ::dup2(sources[i], i) == i;
      if (!placed && !null_on(i)) return false;
    }
    return true;
  }
  int moved[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i) {
    moved[i] = ::fcntl(sources[i], F_DUPFD, 10);
    if (moved[i] < 0) moved[i] = ::open("/dev/null", O_RDWR);
  }
  for (int i = 0; i < 3; ++i) {
    if (moved[i] < 0 || ::dup2(moved[i], i) < 0) return false;
  }
  for (int i = 0; i < 3; ++i) ::close(moved[i]);
  return true;
}

// Child side, between fork and execve (or the bundled entry).
// `output_relayed`: its standard output is the relay's pipe.
[[noreturn]] void become_program(const ProgramStart& start, char** argv, char** envp,
                                 int report_fd, bool output_relayed) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(SIGPIPE, &default_action, nullptr);
  const int sources[3] = {start.in, start.out, start.err};
  if (place_standard_handles(sources) && ::chdir(start.working_directory.c_str()) == 0) {
    const auto output = output_relayed ? process::StandardOutput::no_terminal : process::StandardOutput::unknown;
    if (start.entry != nullptr) process::run_entry_in_child(start.entry, argv, envp, -1, report_fd, output);
    ::execve(start.program.c_str(), argv, envp);
  }
  const int error_number = errno != 0 ? errno : EIO;
  const int error = start.entry != nullptr ? -error_number : error_number;
  (void)!::write(report_fd, &error, sizeof error);
  ::_exit(127);
}

// The relay's pipe, when the program writes to it; both ends close on exec
// (the child's copies on 1 and 2 do not).
class RelayPipe {
 public:
  explicit RelayPipe(bool wanted) {
    if (wanted) pipe_.open();
  }
  int write_end() const { return pipe_.write_end.get(); }
  void close_write() { pipe_.write_end.reset(); }
  // Hands every byte to `sink` until no writer is left.
  void relay_to(dos::OutputSink& sink) { dos::relay_output(pipe_.read_end.get(), sink); }

 private:
  dos::Pipe pipe_;
};

// A bundled program that has reported its exit code is still being torn
// down by the system (its memory unmapped, its descriptors closed): that
// takes as long as a few commands, so it is reaped at the next start or at
// the end of the command line instead, while the interpreter goes on.
std::vector<pid_t>& ending_children() {
  static std::vector<pid_t> children;
  return children;
}

}  // namespace

void reap_ending_programs() {
  for (const pid_t child : ending_children()) process::wait_for_child(child, nullptr);
  ending_children().clear();
}

std::optional<int> run_program(const ProgramStart& given) {
  reap_ending_programs();
  ProgramStart start = given;
  const bool relayed = start.relay != nullptr && (start.out < 0 || start.err < 0);
  RelayPipe relay(relayed);
  if (relayed) {
    if (relay.write_end() < 0) return std::nullopt;
    if (start.out < 0) start.out = relay.write_end();
    if (start.err < 0) start.err = relay.write_end();
  }
  std::string program = start.program.string();
  std::vector<char*> argv;
  argv.push_back(program.data());
  std::vector<std::string> arguments = start.arguments;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = start.environment;
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // The child reports a failed start through this pipe: an execve's errno,
  // the pipe closing on a successful one. A bundled program, not exec'd,
  // reports there once it has ended instead: its exit code, or a failed
  // start as a negative errno.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
  const bool bundled = start.entry != nullptr;
  pid_t child = process::fork_flushed();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return std::nullopt;
  }
  if (child == 0) become_program(start, argv.data(), envp.data(), report[1], relayed && given.out < 0);
  ::close(report[1]);
  relay.close_write();
  int reported = 0;
  ssize_t got = bundled ? 0 : dos::read_full(report[0], &reported, sizeof reported);
  if (relayed) relay.relay_to(*start.relay);
  if (bundled) got = dos::read_full(report[0], &reported, sizeof reported);
  ::close(report[0]);
  const bool whole = got == static_cast<ssize_t>(sizeof reported);
  if (bundled && whole && reported >= 0) {
    ending_children().push_back(child);
    return reported & 0xFF;
  }
  const bool failed_start = got > 0;

  int status = 0;
  const pid_t waited = process::wait_for_child(child, &status);
  if (waited < 0 || failed_start) return std::nullopt;
  if (WIFEXITED(status)) return WEXITSTATUS(status) & 0xFF;
  // A program the break key ended stops the whole run, wherever the key
  // was pressed (only the program may have been sent it).
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) process::request_stop(SIGINT);
  if (WIFSIGNALED(status)) return (128 + WTERMSIG(status)) & 0xFF;
  return 255;
}

}  // namespace command
