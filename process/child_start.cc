#include "process/child_start.h"

#include "process/stop_request.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace process {
namespace {

// A local static is built on first use, so hooks can be added while other files are still being
// initialised.
std::vector<ForkHooks>& fork_hooks() {
  static std::vector<ForkHooks> hooks;
  return hooks;
}

void close_from(unsigned first, unsigned last) {
  if (first > last) return;
  if (::syscall(SYS_close_range, first, last, 0) == 0) return;
  // Kernels before close_range: every descriptor the limit allows.
  const long limit = ::sysconf(_SC_OPEN_MAX);
  const unsigned end = limit > 0 && limit < 65536 ? static_cast<unsigned>(limit) : 65536u;
  for (unsigned fd = first; fd <= last && fd < end; ++fd) ::close(static_cast<int>(fd));
}

// Closes every descriptor above 2 but `keep_fd`, `finished_fd` and those the
// hooks keep.
void close_all_but(int keep_fd, int finished_fd) {
  // The sorted descriptors split the rest into ranges: with 7 kept and -1 for none, 3 to 6 are
  // closed, then 8 and up. A value below `first` is -1, a standard stream or a duplicate, and is
  // skipped.
  std::vector<int> kept = {keep_fd, finished_fd};
  for (const ForkHooks& hooks : fork_hooks()) {
    if (hooks.kept != nullptr) kept.push_back(hooks.kept());
  }
  std::sort(kept.begin(), kept.end());
  unsigned first = 3;
  for (const int fd : kept) {
    if (fd < static_cast<int>(first)) continue;
    close_from(first, static_cast<unsigned>(fd) - 1);
    first = static_cast<unsigned>(fd) + 1;
  }
  close_from(first, ~0u);
}

// A mask of /proc/self/status, after `key` ("\nSigCgt:"), in `text`; all
// ones when it is not there.
std::uint64_t status_mask(const char* text, const char* key) {
  const char* line = std::strstr(text, key);
  if (line == nullptr) return ~std::uint64_t{0};
  const char* digits = line + std::strlen(key);
  char* end = nullptr;
  const unsigned long long mask = std::strtoull(digits, &end, 16);
  if (end == digits) return ~std::uint64_t{0};
  return mask;
}

// The file mode creation mask of the Umask line of /proc/self/status in
// `text`; -1 when it is not there.
int status_umask(const char* text) {
  constexpr const char* kKey = "\nUmask:";
  const char* line = std::strstr(text, kKey);
  if (line == nullptr) return -1;
  const char* digits = line + std::strlen(kKey);
  char* end = nullptr;
  const long mask = std::strtol(digits, &end, 8);
  if (end == digits || mask < 0 || mask > 0777) return -1;
  return static_cast<int>(mask);
}

int g_umask_at_start = -1;

// The signals this process catches and those it blocks, from the kernel's
// SigCgt and SigBlk masks (one read instead of a query per signal); all of
// them when they cannot be read.
struct SignalMasks {
  std::uint64_t caught = ~std::uint64_t{0};
  std::uint64_t blocked = ~std::uint64_t{0};
};

SignalMasks signal_masks() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[4096];
  std::size_t size = 0;
  ssize_t got;
  // Read until the SigCgt line, which follows SigBlk, is whole (the first
  // read holds it): no read for the end of the file.
  while (size < sizeof text - 1 && (got = ::read(fd, text + size, sizeof text - 1 - size)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    size += static_cast<std::size_t>(got);
    text[size] = '\0';
    const char* line = std::strstr(text, "\nSigCgt:");
    if (line != nullptr && std::strchr(line + 1, '\n') != nullptr) break;
  }
  ::close(fd);
  text[size] = '\0';
  g_umask_at_start = status_umask(text);  // the line before them, read with them
  return {status_mask(text, "\nSigCgt:"), status_mask(text, "\nSigBlk:")};
}

void default_signal_actions() {
  const SignalMasks masks = signal_masks();
  const std::uint64_t caught_mask = masks.caught;
  // The mask names the signals with a handler; past its 64 each is asked.
  const bool mask_read = caught_mask != ~std::uint64_t{0};
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    const bool in_mask = signal_number <= 64;
    if (in_mask && (caught_mask >> (signal_number - 1) & 1) == 0) continue;
    if (!in_mask || !mask_read) {
      struct sigaction old {};
      if (::sigaction(signal_number, nullptr, &old) != 0) continue;
      const bool caught = (old.sa_flags & SA_SIGINFO) != 0 ||
                          (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN);
      if (!caught) continue;
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
  // Nothing blocked (as a child of an unmasked parent starts): nothing to
  // unblock.
  if (masks.blocked == 0) return;
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// As a new process's streams: standard output line buffered on a terminal
// and fully buffered elsewhere, standard error unbuffered. Output known to
// go to no terminal gets a buffer of a pipe's block size at once, as the C
// library would choose it at the first write after a look at the descriptor.
void fresh_standard_streams(StandardOutput output) {
  std::clearerr(stdin);
  std::clearerr(stdout);
  if (output == StandardOutput::no_terminal) {
    static char buffer[4096];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  } else {
    std::setvbuf(stdout, nullptr, ::isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, 0);
  }
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

}  // namespace

void set_fork_hooks(std::vector<ForkHooks> hooks) { fork_hooks() = std::move(hooks); }

pid_t fork_flushed() {
  std::fflush(nullptr);
  for (const ForkHooks& hooks : fork_hooks()) {
    if (hooks.before != nullptr) hooks.before();
  }
  hold_stop_signals_for_fork();
  const pid_t pid = ::fork();
  const int error = errno;
  for (const ForkHooks& hooks : fork_hooks()) {
    if (hooks.after != nullptr) hooks.after(pid == 0);
  }
  after_fork_for_stops(pid);
  errno = error;
  return pid;
}

namespace {

// The program's last word: its standard streams closed, so that whoever
// reads its output sees the end, then its exit code.
void report_finished(int finished_fd, int code) {
  for (int fd = 0; fd <= 2; ++fd) ::close(fd);
  const int status = code & 0xFF;  // as the exit status shows it
  ssize_t written;
  do {
    written = ::write(finished_fd, &status, sizeof status);
  } while (written < 0 && errno == EINTR);
}

}  // namespace

int umask_at_start() { return g_umask_at_start; }

void run_entry_in_child(ProgramEntry entry, char** argv, char** envp, int keep_fd, int finished_fd,
                        StandardOutput output) {
  close_all_but(keep_fd, finished_fd);
  default_signal_actions();
  environ = envp;
  const std::string_view path = argv[0] != nullptr ? argv[0] : "";
  const std::string short_name(path.substr(path.find_last_of('/') + 1));
  ::prctl(PR_SET_NAME, short_name.c_str(), 0, 0, 0);
  fresh_standard_streams(output);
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

}  // namespace process
