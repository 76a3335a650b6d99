/*
 * Drives LiveLine over a pipe or a temporary file and compares the exact bytes written. Capture
 * owns the stream that LiveLine writes to, and write_entry() makes the same calls for watched and
 * unwatched output, so the expected bytes differ only by what the line in progress adds. The
 * environment is set before the first show(), which settles whether the stream is live.
 */
#include "tools/live_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/test_support.h"

namespace tools {
namespace {

// A stream whose bytes the test reads back: a pipe, or a file.
class Capture {
 public:
  explicit Capture(bool pipe) {
    if (pipe) {
      int fds[2];
      EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
      read_fd_ = fds[0];
      stream_ = ::fdopen(fds[1], "w");
    } else {
      stream_ = std::tmpfile();
    }
  }
  ~Capture() {
    // Null once bytes() has read a pipe, since that closed the stream already.
    if (stream_) std::fclose(stream_);
    if (read_fd_ >= 0) ::close(read_fd_);
  }
  std::FILE* stream() { return stream_; }
  std::string bytes() {
    std::fflush(stream_);
    std::string all;
    char buffer[4096];
    if (read_fd_ < 0) {
      std::rewind(stream_);
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream_)) > 0;) all.append(buffer, n);
      return all;
    }
    // The read loop ends only when no write end is open, so the stream is closed first. On a pipe,
    // bytes() therefore works once and must be the last use of the stream.
    std::fclose(stream_);
    stream_ = nullptr;
    for (ssize_t n; (n = ::read(read_fd_, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
    return all;
  }

 private:
  std::FILE* stream_ = nullptr;
  int read_fd_ = -1;
};

void write_entry(LiveLine& out) {
  out.line("Extracting from C:\\HUGE.LZH into ~VRN");
  out.show("Extracting HUGE.DAT ... 5%");
  out.show("Extracting HUGE.DAT ... 60%");
  out.line("Extracting HUGE.DAT ... ok");
  out.line("1 entry extracted, all checked.");
}

constexpr std::string_view kFinalLines =
    "Extracting from C:\\HUGE.LZH into ~VRN\r\n"
    "Extracting HUGE.DAT ... ok\r\n"
    "1 entry extracted, all checked.\r\n";

TEST(LiveLine, AWatchedPipeShowsTheLineInProgressAndItsFinalTextOverIt) {
  test_support::ScopedEnv live(kLiveOutputVariable, "1");
  Capture capture(true);
  LiveLine out(capture.stream());
  write_entry(out);
  EXPECT_EQ(capture.bytes(),
            "Extracting from C:\\HUGE.LZH into ~VRN\r\n"
            "\rExtracting HUGE.DAT ... 5%"
            "\rExtracting HUGE.DAT ... 60%"
            "\rExtracting HUGE.DAT ... ok \r\n"  // a blank over the wider line in progress
            "1 entry extracted, all checked.\r\n");
}

// Nobody watches a file, nor a pipe the run did not say is watched: the
// bytes are the final lines alone.
TEST(LiveLine, OutputNobodyWatchesGetsTheFinalLinesOnly) {
  struct Case {
    const char* name;
    bool pipe;
    const char* live;
  };
  // The variable alone is not enough: fstat() finds no pipe behind the temporary file, so show()
  // writes nothing there.
  for (const Case& c : {Case{"a file, though said to be watched", false, "1"},
                        Case{"a pipe nobody said is watched", true, nullptr},
                        Case{"a pipe with another word", true, "0"}}) {
    test_support::ScopedEnv live(kLiveOutputVariable, c.live);
    Capture capture(c.pipe);
    LiveLine out(capture.stream());
    write_entry(out);
    EXPECT_EQ(capture.bytes(), kFinalLines) << c.name;
  }
}

TEST(LiveLine, ClearBlanksTheLineInProgressForAMessageElsewhere) {
  test_support::ScopedEnv live(kLiveOutputVariable, "1");
  Capture capture(true);
  LiveLine out(capture.stream());
  out.clear();  // nothing shown: nothing written
  out.show("  Adding: BIG.DAT  Deflating ... 3%");
  out.clear();
  out.line("done");
  // The 35 blanks match the width of the text shown. The carriage return before "done" comes from
  // clear(), which leaves no line in progress, so line() adds none of its own.
  EXPECT_EQ(capture.bytes(), "\r  Adding: BIG.DAT  Deflating ... 3%\r" + std::string(35, ' ') + "\rdone\r\n");
}

}  // namespace
}  // namespace tools
