// A big file's line in progress while libzip reads it: percentages of the
// file's bytes, for streamed files only, and none for work within the delay.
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

// Packs a 700 KB file (streamed in pieces of 64 KiB) and a small one.
Written pack(const fs::path& dir, int level, std::chrono::milliseconds delay) {
  const fs::path tree = dir / "TREE";
  fs::create_directories(tree);
  test_support::write_file(tree / "BIG.TXT", test_support::text(500 * 1024) + test_support::noise(200 * 1024, 3));
  test_support::write_file(tree / "SMALL.TXT", "small");
  const int root = ::open(tree.c_str(), O_RDONLY | O_DIRECTORY);
  const WalkResult walked = walk_tree(root, WalkOptions{});
  WriteSettings settings;
  settings.level = level;
  settings.threads = 2;
  settings.stream_above = 100 * 1024;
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

TEST(EntryProgress, AStreamedFileShowsGrowingPercentagesBeforeItsLine) {
  for (const auto& [level, verb] : {std::pair{10, "Deflating"}, std::pair{0, "Storing"}}) {
    test_support::TempDir dir;
    const Written written = pack(dir.path(), level, 1ms);
    ASSERT_TRUE(written.ok) << level;
    ASSERT_EQ(written.lines.size(), 2u) << level;
    EXPECT_EQ(written.lines[0].rfind(std::string("  Adding: BIG.TXT  ") + verb + " (", 0), 0u) << written.lines[0];
    const std::regex in_progress(std::string("  Adding: BIG\\.TXT  ") + verb + " \\.\\.\\. ([0-9]+)%");
    ASSERT_GE(written.progress.size(), 3u) << level;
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
