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
                                 int report_fd, int finished_fd, bool output_relayed) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(SIGPIPE, &default_action, nullptr);
  const int sources[3] = {start.in, start.out, start.err};
  if (!place_standard_handles(sources)) {
    int error = errno;
    (void)!::write(report_fd, &error, sizeof error);
    ::_exit(127);
  }
  if (::chdir(start.working_directory.c_str()) == 0) {
    const auto output = output_relayed ? process::StandardOutput::no_terminal : process::StandardOutput::unknown;
    if (start.entry != nullptr) process::run_entry_in_child(start.entry, argv, envp, -1, finished_fd, output);
    ::execve(start.program.c_str(), argv, envp);
  }
  int error = errno;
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

// The exit code a bundled program wrote as it ended, if it did.
std::optional<int> read_finished(int fd) {
  int code = 0;
  if (dos::read_full(fd, &code, sizeof code) != static_cast<ssize_t>(sizeof code)) return std::nullopt;
  return code & 0xFF;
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

  // The child reports a failed execve through this pipe; it closes on a
  // successful one.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
  // A bundled program writes its exit code here as it ends.
  int finished[2] = {-1, -1};
  if (start.entry != nullptr && ::pipe2(finished, O_CLOEXEC) != 0) finished[0] = finished[1] = -1;
  pid_t child = process::fork_flushed();
  if (child < 0) {
    for (const int fd : {report[0], report[1], finished[0], finished[1]}) {
      if (fd >= 0) ::close(fd);
    }
    return std::nullopt;
  }
  if (child == 0) become_program(start, argv.data(), envp.data(), report[1], finished[1], relayed && given.out < 0);
  ::close(report[1]);
  if (finished[1] >= 0) ::close(finished[1]);
  relay.close_write();
  int exec_error = 0;
  const ssize_t got = dos::read_full(report[0], &exec_error, sizeof exec_error);
  ::close(report[0]);
  if (relayed) relay.relay_to(*start.relay);
  if (finished[0] >= 0) {
    const std::optional<int> code = got == 0 ? read_finished(finished[0]) : std::nullopt;
    ::close(finished[0]);
    if (code) {
      ending_children().push_back(child);
      return code;
    }
  }

  int status = 0;
  const pid_t waited = process::wait_for_child(child, &status);
  if (waited < 0 || got > 0) return std::nullopt;
  if (WIFEXITED(status)) return WEXITSTATUS(status) & 0xFF;
  // A program the break key ended stops the whole run, wherever the key
  // was pressed (only the program may have been sent it).
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) process::request_stop(SIGINT);
  if (WIFSIGNALED(status)) return (128 + WTERMSIG(status)) & 0xFF;
  return 255;
}

}  // namespace command
