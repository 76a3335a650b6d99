#include "process/stop_request.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

namespace process {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t g_stop = 0;
// The children to pass a stop on to; 0 marks a free place. A process runs
// one program at a time, plus the few still ending.
constexpr int kMaxChildren = 64;
volatile sig_atomic_t g_children[kMaxChildren] = {};
int g_wakeup[2] = {-1, -1};
bool g_caught = false;
// The stop signals given on_stop_signal here, by their place in
// kStopSignals: a child sets them back without asking for each.
unsigned g_installed = 0;
sigset_t g_mask_before_fork;

sigset_t stop_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kStopSignals) sigaddset(&set, signal_number);
  return set;
}

void wake() {
  const char byte = 1;
  if (g_wakeup[1] >= 0) (void)!::write(g_wakeup[1], &byte, 1);
}

void on_stop_signal(int signal_number) {
  const int saved_errno = errno;
  if (g_stop == 0) g_stop = signal_number;
  for (const sig_atomic_t child : g_children) {
    if (child > 0) ::kill(static_cast<pid_t>(child), signal_number);
  }
  wake();
  errno = saved_errno;
}

bool caught_here(int signal_number) {
  struct sigaction current {};
  return ::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == on_stop_signal;
}

void remember_child(pid_t child) {
  for (volatile sig_atomic_t& place : g_children) {
    if (place == 0) {
      place = static_cast<sig_atomic_t>(child);
      return;
    }
  }
}

void forget_child(pid_t child) {
  for (volatile sig_atomic_t& place : g_children) {
    if (place == child) place = 0;
  }
}

}  // namespace

void catch_stop_signals() {
  if (g_caught) return;
  g_caught = true;
  if (::pipe2(g_wakeup, O_CLOEXEC | O_NONBLOCK) != 0) g_wakeup[0] = g_wakeup[1] = -1;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    const int signal_number = kStopSignals[i];
    struct sigaction old {};
    ::sigaction(signal_number, nullptr, &old);
    if (signal_number != SIGINT && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    action.sa_flags = SA_RESTART;
    // One handler at a time: a storm of signals is one stop.
    action.sa_mask = stop_set();
    if (::sigaction(signal_number, &action, nullptr) == 0) g_installed |= 1u << i;
  }
}

int stop_signal() { return g_stop; }

void request_stop(int signal_number) {
  if (g_stop == 0) g_stop = signal_number;
  wake();
}

int stop_wakeup_fd() { return g_wakeup[0]; }

void drain_stop_wakeups() {
  char buffer[64];
  if (g_wakeup[0] < 0) return;
  while (::read(g_wakeup[0], buffer, sizeof buffer) > 0) {
  }
}

void forget_stop() {
  g_stop = 0;
  drain_stop_wakeups();
}

pid_t wait_for_child(pid_t child, int* status) {
  // Waited for without reaping, so that the id stays this child's until it
  // is forgotten.
  siginfo_t info {};
  while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  forget_child(child);
  pid_t waited;
  while ((waited = ::waitpid(child, status, 0)) < 0 && errno == EINTR) {
  }
  return waited;
}

namespace {

void set_default_action(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

// The stop signals this process catches go back to their default action.
void restore_default_stop_actions() {
  for (const int signal_number : kStopSignals) {
    if (caught_here(signal_number)) set_default_action(signal_number);
  }
  g_installed = 0;
}

// The same in a new child, for those the parent set: known without asking.
void restore_installed_stop_actions() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    if ((g_installed >> i & 1) != 0) set_default_action(kStopSignals[i]);
  }
  g_installed = 0;
}

}  // namespace

void end_by_stop_signal() {
  restore_default_stop_actions();
  const int signal_number = g_stop;
  if (signal_number == 0) return;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal_number);
}

void hold_stop_signals_for_fork() {
  const sigset_t set = stop_set();
  ::sigprocmask(SIG_BLOCK, &set, &g_mask_before_fork);
}

void after_fork_for_stops(pid_t pid) {
  if (pid == 0) {
    // A new program: what this process started and was asked is not its.
    for (volatile sig_atomic_t& place : g_children) place = 0;
    g_stop = 0;
    g_caught = false;
    g_wakeup[0] = g_wakeup[1] = -1;  // the parent's, closed on exec or entry
    restore_installed_stop_actions();
  } else if (pid > 0) {
    remember_child(pid);
  }
  ::sigprocmask(SIG_SETMASK, &g_mask_before_fork, nullptr);
}

}  // namespace process
