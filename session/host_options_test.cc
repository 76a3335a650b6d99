/*
 * Feeds read_host_options a table of argument lists and compares the flags, the kept words and the
 * exact problem line, without starting the program.
 */
#include "session/host_options.h"

#include <gtest/gtest.h>

namespace vornale {
namespace {

TEST(HostOptions, AWordBeforeTheEndOfOptionsIsAnOptionBySpellingAlone) {
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;  // "" when read
    // These flags and the words count only in rows with an empty problem; a refused row leaves the
    // loop body before they are compared.
    bool dry_run, usage, version;
    std::vector<std::string> words;
  };
  // Words are matched whole, so "-nh" is not split into -n and -h, and "--dry-run=yes" is refused.
  // In the row with two "--", the first is dropped and the second kept as a word.
  const Case cases[] = {
      {{"-n", "*.LZH"}, "", true, false, false, {"*.LZH"}},
      {{"*.lzh", "--dry-run", "/N"}, "", true, false, false, {"*.lzh", "/N"}},
      {{"-h"}, "", false, true, false, {}},
      {{"x.lzh", "--help"}, "", false, true, false, {"x.lzh"}},
      {{"--version"}, "", false, false, true, {}},
      // DOS switches keep their case and stay words.
      {{"/N", "/s", "/?"}, "", false, false, false, {"/N", "/s", "/?"}},
      {{"-N"}, "unknown option '-N'; see vornale --help", false, false, false, {}},
      {{"x.lzh", "--HELP"}, "unknown option '--HELP'; see vornale --help", false, false, false, {}},
      {{"-"}, "unknown option '-'; see vornale --help", false, false, false, {}},
      {{"-nh"}, "unknown option '-nh'; see vornale --help", false, false, false, {}},
      {{"--dry-run=yes"}, "unknown option '--dry-run=yes'; see vornale --help", false, false, false, {}},
      {{"-\x1b[2J"}, "unknown option '-?[2J'; see vornale --help", false, false, false, {}},
      // After "--" every word is a spec, "--" again included.
      {{"-n", "--", "-n", "--", "--help"}, "", true, false, false, {"-n", "--", "--help"}},
      {{"./-n"}, "", false, false, false, {"./-n"}},
      {{""}, "", false, false, false, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    std::string problem;
    const std::optional<HostOptions> read = read_host_options(c.arguments, problem);
    // Checked for accepted rows too: a successful read must leave problem empty.
    EXPECT_EQ(problem, c.problem);
    // ASSERT ends the test on a mismatch, and the next line skips refused rows, so the optional is
    // never dereferenced while empty.
    ASSERT_EQ(read.has_value(), c.problem.empty());
    if (!read) continue;
    EXPECT_EQ(read->dry_run, c.dry_run);
    EXPECT_EQ(read->usage, c.usage);
    EXPECT_EQ(read->version, c.version);
    EXPECT_EQ(read->words, c.words);
  }
}

}  // namespace
}  // namespace vornale
