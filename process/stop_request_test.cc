#include "process/stop_request.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>

#include "process/child_start.h"

namespace process {
namespace {

// A child of fork_flushed that waits to be ended: a stop signal sent to
// this process alone reaches it by its id, and ends it at its default
// action; the first signal of several is the one kept.
TEST(StopRequest, AStopSignalIsPassedOnToEachChildByItsId) {
  catch_stop_signals();
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal_number);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = fork_flushed();
    if (child == 0) {
      // Started with no stop asked for, whatever its parent was asked.
      const char byte = stop_signal() == 0 ? 1 : 0;
      (void)!::write(ready[1], &byte, 1);
      for (;;) ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ::raise(signal_number);
    ::raise(SIGTERM);
    EXPECT_EQ(stop_signal(), signal_number);
    int status = 0;
    ASSERT_EQ(wait_for_child(child, &status), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    forget_stop();
  }
}

TEST(StopRequest, AWaitWakesForAStopAndARequestIsKeptWithoutASignal) {
  catch_stop_signals();
  ASSERT_GE(stop_wakeup_fd(), 0);
  request_stop(SIGINT);
  request_stop(SIGTERM);
  EXPECT_EQ(stop_signal(), SIGINT);
  char byte;
  EXPECT_GT(::read(stop_wakeup_fd(), &byte, 1), 0);
  forget_stop();
  EXPECT_EQ(stop_signal(), 0);
  EXPECT_LT(::read(stop_wakeup_fd(), &byte, 1), 1);
}

}  // namespace
}  // namespace process
