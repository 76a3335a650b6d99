#include "dos/bundled_programs.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iterator>
#include <optional>
#include <utility>

#include "dos/directory_cache.h"
#include "dos/host_directory_source.h"
#include "dos/names.h"
#include "dos/run.h"

extern char** environ;

namespace dos {
namespace {

struct FileId {
  dev_t device;
  ino_t inode;
};

std::optional<FileId> file_id(const char* path) {
  struct stat info {};
  if (::stat(path, &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

// The running executable; a fork runs the same one, so it is looked up once.
const std::optional<FileId>& self_id() {
  static const std::optional<FileId> self = file_id("/proc/self/exe");
  return self;
}

void close_from(unsigned first, unsigned last) {
  if (first > last) return;
  if (::syscall(SYS_close_range, first, last, 0) == 0) return;
  // Kernels before close_range: every descriptor the limit allows.
  const long limit = ::sysconf(_SC_OPEN_MAX);
  const unsigned end = limit > 0 && limit < 65536 ? static_cast<unsigned>(limit) : 65536u;
  for (unsigned fd = first; fd <= last && fd < end; ++fd) ::close(static_cast<int>(fd));
}

// The descriptor every bundled child keeps, or -1.
int kept_in_every_child = -1;

// Closes every descriptor above 2 but `keep_fd`, `finished_fd`,
// kept_in_every_child, `notices_fd` and the run's journal.
void close_all_but(int keep_fd, int finished_fd, int notices_fd) {
  int kept[5] = {keep_fd, finished_fd, kept_in_every_child, notices_fd, run_descriptor()};
  std::sort(std::begin(kept), std::end(kept));
  unsigned first = 3;
  for (const int fd : kept) {
    if (fd < static_cast<int>(first)) continue;
    close_from(first, static_cast<unsigned>(fd) - 1);
    first = static_cast<unsigned>(fd) + 1;
  }
  close_from(first, ~0u);
}

void default_signal_actions() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    struct sigaction old {};
    if (::sigaction(signal_number, nullptr, &old) != 0) continue;
    const bool caught = (old.sa_flags & SA_SIGINFO) != 0 ||
                        (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN);
    if (!caught) continue;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// As a new process's streams: standard output line buffered on a terminal
// and fully buffered elsewhere, standard error unbuffered.
void fresh_standard_streams() {
  std::clearerr(stdin);
  std::clearerr(stdout);
  std::setvbuf(stdout, nullptr, ::isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

}  // namespace

ProgramEntry entry_named(BundledPrograms programs, std::string_view name) {
  const std::string wanted = to_upper_ascii(name);
  for (const BundledProgram& program : programs) {
    if (program.name == wanted) return program.entry;
  }
  return nullptr;
}

ProgramEntry entry_started_as(BundledPrograms programs, const char* argv0) {
  const std::string_view path = argv0 != nullptr ? argv0 : "";
  return entry_named(programs, path.substr(path.find_last_of('/') + 1));
}

namespace {

// The bundled program `program` (a host path) is, when it is this executable.
const BundledProgram* bundled_program(BundledPrograms programs, const std::filesystem::path& program) {
  if (programs.empty()) return nullptr;
  const std::string wanted = to_upper_ascii(program.filename().string());
  const BundledProgram* found = nullptr;
  for (const BundledProgram& candidate : programs) {
    if (candidate.name == wanted) {
      found = &candidate;
      break;
    }
  }
  if (found == nullptr || !self_id()) return nullptr;
  const std::optional<FileId> id = file_id(program.c_str());
  if (!id || id->device != self_id()->device || id->inode != self_id()->inode) return nullptr;
  return found;
}

}  // namespace

ProgramEntry bundled_entry(BundledPrograms programs, const std::filesystem::path& program) {
  const BundledProgram* found = bundled_program(programs, program);
  return found != nullptr ? found->entry : nullptr;
}

InterpreterEntry bundled_interpreter(BundledPrograms programs, const std::filesystem::path& program) {
  const BundledProgram* found = bundled_program(programs, program);
  return found != nullptr ? found->run_here : nullptr;
}

void keep_in_every_child(int fd) { kept_in_every_child = fd; }

pid_t fork_flushed() {
  self_id();  // looked up while it is still the parent's to look up
  std::fflush(nullptr);
  DirectoryCache& cache = directory_cache();
  cache.before_fork();
  const pid_t pid = ::fork();
  const int error = errno;
  cache.after_fork(pid == 0);
  errno = error;
  return pid;
}

namespace {

// The program's last word: its standard streams closed, so that whoever
// reads its output sees the end, then its exit code.
void report_finished(int finished_fd, int code) {
  for (int fd = 0; fd <= 2; ++fd) ::close(fd);
  ssize_t written;
  do {
    written = ::write(finished_fd, &code, sizeof code);
  } while (written < 0 && errno == EINTR);
}

}  // namespace

void run_entry_in_child(ProgramEntry entry, char** argv, char** envp, int keep_fd, int finished_fd) {
  // The notices of the folders the DOS view knows are the child's own.
  close_all_but(keep_fd, finished_fd, directory_notices_descriptor());
  default_signal_actions();
  environ = envp;
  const std::string_view path = argv[0] != nullptr ? argv[0] : "";
  const std::string short_name(path.substr(path.find_last_of('/') + 1));
  ::prctl(PR_SET_NAME, short_name.c_str(), 0, 0, 0);
  fresh_standard_streams();
  int argc = 0;
  while (argv[argc] != nullptr) ++argc;
  int code = 255;
  try {
    code = entry(argc, argv);
  } catch (...) {
    std::terminate();
  }
  std::fflush(nullptr);
  if (finished_fd >= 0) report_finished(finished_fd, code);
  ::_exit(code);
}

}  // namespace dos
