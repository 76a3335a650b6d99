#include "platform/terminal_size.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {
namespace {

std::atomic<unsigned> g_resizes{0};
int g_wakeup[2] = {-1, -1};

void on_resize(int) {
  const int saved_errno = errno;
  g_resizes.fetch_add(1, std::memory_order_relaxed);
  const char byte = 1;
  // A full pipe already holds a wake-up; the byte is not needed then.
  ssize_t ignored = ::write(g_wakeup[1], &byte, 1);
  (void)ignored;
  errno = saved_errno;
}

}  // namespace

TerminalSize read_terminal_size(int fd) {
  TerminalSize size;
  winsize reported{};
  if (::ioctl(fd, TIOCGWINSZ, &reported) != 0) return size;
  if (reported.ws_row > 0) size.rows = reported.ws_row;
  if (reported.ws_col > 0) size.columns = reported.ws_col;
  return size;
}

void watch_resizes() {
  static bool installed = false;
  if (installed) return;
  // The descriptors close on exec: the commands have no use for them.
  if (::pipe2(g_wakeup, O_CLOEXEC | O_NONBLOCK) != 0) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = on_resize;
  action.sa_flags = SA_RESTART;  // the program's own reads and writes go on
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGWINCH, &action, nullptr);
}

unsigned resize_count() { return g_resizes.load(std::memory_order_relaxed); }

int resize_wakeup_fd() { return g_wakeup[0]; }

void drain_resize_wakeups() {
  if (g_wakeup[0] < 0) return;
  char buffer[64];
  while (::read(g_wakeup[0], buffer, sizeof buffer) > 0) {
  }
}

}  // namespace platform
