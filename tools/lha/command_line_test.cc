/*
 * Checks how arguments are split into command, archive, destination and patterns, which usage
 * errors are refused, and which entry paths a pattern selects. The matching cases pass patterns
 * already in upper case, as the parser would hand them on.
 */
#include "tools/lha/command_line.h"

#include <gtest/gtest.h>

namespace lha {
namespace {

TEST(LhaCommandLine, ReadsCommandArchiveDestinationAndPatterns) {
  std::string problem;
  auto line = parse_command_line({"x", "C:\\EXPORT\\ALLO.LZH", "~VRN\\", "*.*"}, problem);
  ASSERT_TRUE(line) << problem;
  EXPECT_EQ(line->command, Command::extract);
  EXPECT_EQ(line->archive, "C:\\EXPORT\\ALLO.LZH");
  EXPECT_EQ(line->destination, "~VRN\\");
  EXPECT_EQ(line->patterns, std::vector<std::string>{"*.*"});

  line = parse_command_line({"E", "a.lzh", "*.txt", "sub\\*.doc"}, problem);
  ASSERT_TRUE(line) << problem;
  EXPECT_EQ(line->command, Command::extract_flat);
  // "*.txt" follows the archive but has no closing separator, so it counts as the first pattern
  // and the destination stays unset.
  EXPECT_FALSE(line->destination);
  EXPECT_EQ(line->patterns, (std::vector<std::string>{"*.TXT", "SUB\\*.DOC"}));

  line = parse_command_line({"l", "a"}, problem);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->command, Command::list);
  EXPECT_EQ(line->patterns, std::vector<std::string>{"*.*"});
  EXPECT_EQ(parse_command_line({"T", "a", "out/"}, problem)->destination, "out/");
}

TEST(LhaCommandLine, RefusesBadUsage) {
  // In order: no command, no archive, an unknown command, an option before the archive, and a
  // command that merely starts with a known letter.
  const std::vector<std::vector<std::string>> bad = {
      {}, {"x"}, {"q", "a.lzh"}, {"x", "-m", "a.lzh"}, {"xx", "a.lzh"}};
  for (const auto& args : bad) {
    std::string problem;
    EXPECT_FALSE(parse_command_line(args, problem)) << args.size();
    EXPECT_FALSE(problem.empty());
  }
}

TEST(LhaCommandLine, PatternsMatchFileNameOrWholePath) {
  struct Case {
    std::vector<std::string> patterns;
    std::vector<std::string> components;
    bool matches;
  };
  // "*.*" has to match GPL-2 although that name has no dot. SUB\*.TXT fails on A.TXT because the
  // number of parts differs, and on OTHER\A.TXT because the folder does. In the last case the
  // three UTF-8 bytes of one character must count as a single letter for "?".
  const Case cases[] = {
      {{"*.*"}, {"SUB", "GPL-2"}, true},
      {{"*.*"}, {"readme.txt"}, true},
      {{"*.TXT"}, {"SUB", "notes.txt"}, true},
      {{"*.TXT"}, {"SUB", "NOTES.DOC"}, false},
      {{"*.DOC", "*.TXT"}, {"A.TXT"}, true},
      {{"SUB\\*.TXT"}, {"SUB", "A.TXT"}, true},
      {{"SUB\\*.TXT"}, {"A.TXT"}, false},
      {{"SUB\\*.TXT"}, {"OTHER", "A.TXT"}, false},
      {{"S?B\\A.*"}, {"sub", "a.txt"}, true},
      // Patterns are code page 437 text; names are Unicode, or bytes kept.
      {{"\x82T\x82.*"}, {"\xC3\xA9t\xC3\xA9.txt"}, true},
      {{"\x90T\x90.TXT"}, {"\xC3\x89T\xC3\x89.TXT"}, true},
      {{"CAF\x90.TXT"}, {"CAF\x90.TXT"}, true},
      {{"?.TXT"}, {"\xE6\x97\xA5.TXT"}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches_any(c.patterns, c.components), c.matches)
        << c.patterns.front() << " vs " << c.components.back();
  }
}

}  // namespace
}  // namespace lha
