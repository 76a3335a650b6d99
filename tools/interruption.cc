/*
 * Blocks the termination signals so that they wait in the kernel, where a poll sees them without
 * consuming them, until unblocking delivers them.
 */
#include "tools/interruption.h"

#include <signal.h>

namespace tools {
namespace {

sigset_t termination_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGQUIT);
  return set;
}

}  // namespace

// Later threads inherit this mask; one started earlier would keep the signals unblocked, and one
// delivered there could end the process.
void hold_termination_signals() {
  ::signal(SIGPIPE, SIG_IGN);
  const sigset_t set = termination_set();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool termination_requested() {
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) != 0) return false;
  return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1 ||
         sigismember(&pending, SIGHUP) == 1 || sigismember(&pending, SIGQUIT) == 1;
}

void release_termination_signals() {
  const sigset_t set = termination_set();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace tools
