// A big file's line in progress while libzip reads it: percentages of the
// file's bytes, for files streamed or pooled in pieces, and none for work
// within the delay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "tests/support/test_support.h"
#include "tools/pkzip/archive_writer.h"
#include "tools/pkzip/tree_walk.h"

namespace pkzip {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Steps a minute at every look: any delay shorter has passed at the second.
tools::ProgressClock::time_point g_now{};
tools::ProgressClock::time_point minute_later() { return g_now += 1min; }

struct Written {
  bool ok = false;
  std::vector<std::string> lines;
  std::vector<std::string> progress;
};

// Packs a big file and a small one; files above `stream_above` are streamed
// in pieces of 64 KiB, a smaller one of over 8 MiB is pooled in pieces.
Written pack(const fs::path& dir, int level, std::chrono::milliseconds delay, std::size_t big_size = 700 * 1024,
             std::uint64_t stream_above = 100 * 1024) {
  const fs::path tree = dir / "TREE";
  fs::create_directories(tree);
  test_support::write_file(tree / "BIG.TXT", test_support::text(big_size - 200 * 1024) + test_support::noise(200 * 1024, 3));
  test_support::write_file(tree / "SMALL.TXT", "small");
  const int root = ::open(tree.c_str(), O_RDONLY | O_DIRECTORY);
  const WalkResult walked = walk_tree(root, WalkOptions{});
  WriteSettings settings;
  settings.level = level;
  settings.threads = 2;
  settings.stream_above = stream_above;
  settings.stream_piece = 64 * 1024;
  settings.progress.delay = delay;
  settings.progress.check_every = 64 * 1024;
  settings.progress.now = &minute_later;
  Written written;
  const int output = ::open((dir / "OUT.ZIP").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  written.ok = write_archive(
                   output, -1, walked.entries, settings,
                   [&](const std::string& line) { written.lines.push_back(line); },
                   [&](const std::string& line) { written.progress.push_back(line); })
                   .ok;
  ::close(output);
  ::close(root);
  return written;
}

TEST(EntryProgress, ABigFileShowsGrowingPercentagesBeforeItsLine) {
  struct Case {
    const char* what;
    int level;
    const char* verb;
    std::size_t size;
    std::uint64_t stream_above;
  };
  for (const Case& c : {Case{"streamed", 10, "Deflating", 700 * 1024, 100 * 1024},
                        Case{"streamed, stored", 0, "Storing", 700 * 1024, 100 * 1024},
                        Case{"pooled in pieces", 1, "Deflating", 9 << 20, std::uint64_t{1} << 30}}) {
    const int level = c.level;
    const char* verb = c.verb;
    test_support::TempDir dir;
    const Written written = pack(dir.path(), level, 1ms, c.size, c.stream_above);
    ASSERT_TRUE(written.ok) << c.what;
    ASSERT_EQ(written.lines.size(), 2u) << c.what;
    EXPECT_EQ(written.lines[0].rfind(std::string("  Adding: BIG.TXT  ") + verb + " (", 0), 0u) << written.lines[0];
    const std::regex in_progress(std::string("  Adding: BIG\\.TXT  ") + verb + " \\.\\.\\. ([0-9]+)%");
    ASSERT_GE(written.progress.size(), 2u) << c.what;
    int last = -1;
    for (const std::string& line : written.progress) {
      std::smatch match;
      ASSERT_TRUE(std::regex_match(line, match, in_progress)) << line;
      EXPECT_GT(std::stoi(match[1]), last) << line;
      last = std::stoi(match[1]);
    }
    EXPECT_LE(last, 100);
  }
}

TEST(EntryProgress, WorkWithinTheDelayShowsNothing) {
  test_support::TempDir dir;
  const Written written = pack(dir.path(), 10, std::chrono::hours(24 * 365));
  ASSERT_TRUE(written.ok);
  EXPECT_EQ(written.lines.size(), 2u);
  EXPECT_TRUE(written.progress.empty()) << written.progress.front();
}

}  // namespace
}  // namespace pkzip
