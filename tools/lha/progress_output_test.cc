// LHA.EXE's lines in progress: shown on output someone watches, for entries
// long enough, and never in a transcript.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "tests/support/lha_test_support.h"
#include "tests/support/lzh_builder.h"
#include "tests/support/test_support.h"

namespace lha_test {
namespace {

using test_support::run_process;
using test_support::TempDir;
using test_support::write_file;

// What a console leaves of the bytes, line by line: a carriage return goes
// back to the line's start and what follows overwrites it; trailing blanks
// do not show.
std::string as_seen(const std::string& bytes) {
  std::string seen, row;
  std::size_t column = 0;
  for (const char c : bytes) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      row.erase(row.find_last_not_of(' ') + 1);
      seen += row + "\n";
      row.clear();
      column = 0;
    } else {
      if (column < row.size()) {
        row[column] = c;
      } else {
        row += c;
      }
      ++column;
    }
  }
  return seen + row;
}

std::string pattern_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('A' + (i * 7 + i / 91) % 26);
  return bytes;
}

class LhaProgress : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_.path()); }

  // Runs LHA.EXE on `archive` in the sandbox; `watched` says its output is
  // watched, `delay_ms` is the delay before progress shows.
  test_support::ProcessResult run(const std::vector<std::string>& args, bool watched, const char* delay_ms) {
    fs::remove_all(dir_.path() / "~VRN");
    std::map<std::string, std::string> env = {{"VORNALE_DRIVES", "C=" + dir_.path().string()},
                                              {"VORNALE_PROGRESS_AFTER_MS", delay_ms}};
    if (watched) env["VORNALE_LIVE_OUTPUT"] = "1";
    return run_process(test_support::bin_dir() / "LHA.EXE", args, dir_.path(), env, {}, 120);
  }

  TempDir dir_;
};

// An entry of 3 MiB behind a long folder path, then a small one: the
// watched output shows the big one's percentages at the end of its line,
// cut to 79 columns, and leaves on the screen exactly the transcript's
// lines. (The big entry comes first: the output waits for it from the start.)
TEST_F(LhaProgress, ALongEntryShowsPercentagesThenItsFinalLine) {
  const std::string long_path =
      "FOLDER01\\FOLDER02\\FOLDER03\\FOLDER04\\FOLDER05\\FOLDER06\\FOLDER07\\FOLDER08\\BIG.DAT";
  write_file(dir_.path() / "HUGE.LZH", build_lzh({{.name = long_path, .data = pattern_bytes((3 << 20) + 5)},
                                                  {.name = "SMALL.TXT", .data = "last"}}));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"x", "C:\\HUGE.LZH", "~VRN\\"}, std::vector<std::string>{"t", "C:\\HUGE.LZH"}}) {
    const test_support::ProcessResult transcript = run(args, false, "0");
    const test_support::ProcessResult watched = run(args, true, "0");
    ASSERT_EQ(transcript.exit_code, 0) << transcript.out << transcript.err;
    ASSERT_EQ(watched.exit_code, 0) << watched.out << watched.err;
    const std::string verb = args[0] == "x" ? "Extracting " : "Testing ";

    // The transcript: the final lines alone.
    EXPECT_EQ(transcript.out.find('%'), std::string::npos) << transcript.out;
    EXPECT_FALSE(std::regex_search(transcript.out, std::regex("\r[^\n]"))) << transcript.out;
    EXPECT_NE(transcript.out.find("\r\n" + verb + long_path + " ... ok\r\n" + verb + "SMALL.TXT ... ok\r\n"),
              std::string::npos)
        << transcript.out;

    // Watched: the big entry's line in progress, at most 79 columns, its
    // name cut to leave room; the percentages only grow.
    const std::regex in_progress("\r([^\r\n]*) \\.\\.\\. ([0-9]+)%");
    int shown = 0, last = -1;
    for (auto it = std::sregex_iterator(watched.out.begin(), watched.out.end(), in_progress);
         it != std::sregex_iterator(); ++it, ++shown) {
      EXPECT_EQ(it->length() - 1, 79) << it->str();
      EXPECT_EQ((*it)[1], (verb + long_path).substr(0, (*it)[1].length())) << it->str();
      const int percent = std::stoi((*it)[2]);
      EXPECT_GT(percent, last) << it->str();
      last = percent;
    }
    EXPECT_GT(shown, 0) << watched.out;
    EXPECT_LE(last, 100);
    EXPECT_EQ(as_seen(watched.out), as_seen(transcript.out));
    EXPECT_NE(watched.out, transcript.out);
  }
}

// Small entries, and a long one within the delay, write today's bytes even
// on watched output.
TEST_F(LhaProgress, ShortEntriesWriteTheSameBytesWatchedOrNot) {
  struct Case {
    const char* what;
    std::size_t size;
    const char* delay_ms;
  };
  for (const Case& c : {Case{"under a look at the clock", 1000000, "0"},
                        Case{"within the delay", 3 << 20, "600000"}}) {
    write_file(dir_.path() / "SHORT.LZH",
               build_lzh({{.name = "A.TXT", .data = "a"}, {.name = "B.DAT", .data = pattern_bytes(c.size)}}));
    const std::vector<std::string> args = {"x", "C:\\SHORT.LZH", "~VRN\\"};
    const test_support::ProcessResult transcript = run(args, false, c.delay_ms);
    const test_support::ProcessResult watched = run(args, true, c.delay_ms);
    EXPECT_EQ(watched.exit_code, 0) << c.what;
    EXPECT_EQ(watched.out,
              "Extracting from C:\\SHORT.LZH into ~VRN\\\r\n"
              "Extracting A.TXT ... ok\r\n"
              "Extracting B.DAT ... ok\r\n"
              "2 entries extracted, all checked.\r\n")
        << c.what;
    EXPECT_EQ(watched.out, transcript.out) << c.what;
  }
}

}  // namespace
}  // namespace lha_test
