#include "tools/interruption.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

struct Ended {
  std::string said;  // what the child wrote before it ended
  int status = 0;
};

// Runs `body` in a child that holds the stop signals; what it returns is
// written to the parent, then the signals are released.
Ended in_child(const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    tools::hold_termination_signals();
    const std::string said = body();
    if (::write(pipe_fds[1], said.data(), said.size()) < 0) ::_exit(98);
    ::close(pipe_fds[1]);
    tools::release_termination_signals();
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  Ended ended;
  char buffer[64];
  ssize_t got;
  while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) ended.said.append(buffer, got);
  ::close(pipe_fds[0]);
  ::waitpid(pid, &ended.status, 0);
  return ended;
}

std::string yes_no(bool value) { return value ? "y" : "n"; }

// A stop signal waiting before the first ask is seen and stays seen; its
// release ends the process as the signal asks. None waiting, none is seen.
TEST(Interruption, AWaitingSignalIsSeenAndEndsTheProcessAtItsRelease) {
  const Ended pending = in_child([] {
    ::raise(SIGTERM);
    return yes_no(tools::termination_requested()) + yes_no(tools::termination_requested());
  });
  EXPECT_EQ(pending.said, "yy");
  ASSERT_TRUE(WIFSIGNALED(pending.status));
  EXPECT_EQ(WTERMSIG(pending.status), SIGTERM);

  const Ended none = in_child([] { return yes_no(tools::termination_requested()); });
  EXPECT_EQ(none.said, "n");
  ASSERT_TRUE(WIFEXITED(none.status));
  EXPECT_EQ(WEXITSTATUS(none.status), 0);
}

// A signal that comes after an ask is seen by a later one (the asks are
// spaced, not skipped for good).
TEST(Interruption, ASignalThatComesLaterIsSeen) {
  const Ended later = in_child([] {
    std::string said = yes_no(tools::termination_requested());
    ::raise(SIGINT);
    bool seen = false;
    for (int i = 0; i < 5000 && !seen; ++i) {  // up to 5 s
      seen = tools::termination_requested();
      const timespec pause{0, 1'000'000};
      if (!seen) ::nanosleep(&pause, nullptr);
    }
    return said + yes_no(seen);
  });
  EXPECT_EQ(later.said, "ny");
  ASSERT_TRUE(WIFSIGNALED(later.status));
  EXPECT_EQ(WTERMSIG(later.status), SIGINT);
}

}  // namespace
