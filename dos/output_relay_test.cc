#include "dos/output_relay.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace dos {
namespace {

// Notes what it was given and when it was woken. Its first wake-up stands
// for a resize while the program is silent: only then does the program
// write and end.
class WatchingSink : public OutputSink {
 public:
  WatchingSink(int wakeup_read, int program_write)
      : wakeup_read_(wakeup_read), program_write_(program_write) {}
  void write(std::string_view bytes) override { events += "[" + std::string(bytes) + "]"; }
  int wakeup_fd() const override { return wakeup_read_; }
  void woken() override {
    char buffer[64];
    while (::read(wakeup_read_, buffer, sizeof buffer) > 0) {
    }
    events += "woken";
    if (program_write_ >= 0) {
      EXPECT_EQ(::write(program_write_, "done", 4), 4);
      ::close(program_write_);
      program_write_ = -1;
    }
  }
  std::string events;

 private:
  int wakeup_read_;
  int program_write_;
};

TEST(RelayOutput, AWakeUpWhileNoByteComesIsTakenAtOnceAndTheBytesStillFollow) {
  int program[2], wakeup[2];
  ASSERT_EQ(::pipe(program), 0);
  ASSERT_EQ(::pipe2(wakeup, O_NONBLOCK), 0);
  // A storm of signals before the sink could look: one wake-up.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(::write(wakeup[1], "w", 1), 1);
  WatchingSink sink(wakeup[0], program[1]);
  relay_output(program[0], sink);
  EXPECT_EQ(sink.events, "woken[done]");
  for (int fd : {program[0], wakeup[0], wakeup[1]}) ::close(fd);
}

TEST(RelayOutput, ASinkWithoutWakeUpsOrABrokenOneOnlyRelays) {
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "closed wake-up descriptor" : "none");
    int program[2], wakeup[2];
    ASSERT_EQ(::pipe(program), 0);
    ASSERT_EQ(::pipe(wakeup), 0);
    ::close(wakeup[1]);  // at its end at once: never a wake-up
    WatchingSink sink(broken ? wakeup[0] : -1, -1);
    ASSERT_EQ(::write(program[1], "abc", 3), 3);
    ::close(program[1]);
    relay_output(program[0], sink);
    EXPECT_EQ(sink.events, "[abc]");
    ::close(program[0]);
    ::close(wakeup[0]);
  }
}

// Without a wake-up descriptor the read itself waits; a pipe that does not
// block still gives every byte, written by a writer that comes later.
TEST(RelayOutput, WithoutWakeUpsEveryByteComesWhicheverWayThePipeWaits) {
  for (const bool blocking : {true, false}) {
    SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
    int program[2];
    ASSERT_EQ(::pipe2(program, blocking ? 0 : O_NONBLOCK), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
      ::close(program[0]);
      ::usleep(20000);
      (void)!::write(program[1], "late ", 5);
      ::usleep(20000);
      (void)!::write(program[1], "bytes", 5);
      ::_exit(0);
    }
    ::close(program[1]);
    WatchingSink sink(-1, -1);
    relay_output(program[0], sink);
    ::waitpid(writer, nullptr, 0);
    ::close(program[0]);
    std::string relayed;
    for (const char c : sink.events) {
      if (c != '[' && c != ']') relayed += c;
    }
    EXPECT_EQ(relayed, "late bytes");
  }
}

}  // namespace
}  // namespace dos
