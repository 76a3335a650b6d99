#include "session/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale {
namespace {

// The table rows fill these members by position, so their order here is part of each row: a row
// ending in `1, false, 0` keeps the archives, is not recursive and asks for no help.
struct TailCase {
  std::string tail;
  std::string file_spec;
  std::string directory_prefix;
  int keep_archives;
  bool recursive_search;
  int help_requested;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its tail instead
// of dumping the struct's bytes.
void PrintTo(const TailCase& c, std::ostream* os) { *os << '"' << c.tail << '"'; }

class CommandLineTable : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandLineTable, FillsTheSixFields) {
  const TailCase& c = GetParam();
  SessionState state;
  read_command_line(state, c.tail);
  EXPECT_EQ(state.file_spec, c.file_spec);
  EXPECT_EQ(state.directory_prefix, c.directory_prefix);
  EXPECT_EQ(state.keep_archives, c.keep_archives);
  EXPECT_EQ(state.recursive_search, c.recursive_search);
  EXPECT_EQ(state.help_requested, c.help_requested);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, CommandLineTable,
    ::testing::Values(
        TailCase{"", "", "", 0, false, 1},
        TailCase{"     ", "", "", 0, false, 1},
        TailCase{"  x.lzh  ", "X.LZH", "", 0, false, 0},
        TailCase{"c:\\arc\\x.lzh /s", "C:\\ARC\\X.LZH /S/B", "C:\\ARC\\", 0, true, 0},
        TailCase{"X.LZH/S", "X.LZH/S/B", "", 0, true, 0},
        TailCase{"X.LZH /S /B", "X.LZH /S /B", "", 0, true, 0},
        TailCase{"X.LZH /B", "X.LZH /B", "", 0, false, 0},
        TailCase{"X.LZH   /n", "X.LZH", "", 1, false, 0},
        TailCase{"X.LZH /S /N", "X.LZH /S/B", "", 1, true, 0},
        TailCase{"X.LZH /N /S", "X.LZH", "", 1, false, 0},
        TailCase{"/N X.LZH", "", "", 1, false, 1},
        TailCase{"\\X.LZH/S", "\\X.LZH/S/B", "\\", 0, true, 0},
        TailCase{"X.LZH/NOW", "X.LZH", "", 1, false, 0},
        // A drive without a backslash is the prefix: names are looked for there.
        TailCase{"d:x.lzh", "D:X.LZH", "D:", 0, false, 0},
        TailCase{"d:*.lzh /s", "D:*.LZH /S/B", "D:", 0, true, 0},
        TailCase{"1:x.lzh", "1:X.LZH", "", 0, false, 0},
        // A tab is no blank: kept inside and at the end, and it is a file spec.
        TailCase{"x\t.lzh\t", "X\t.LZH\t", "", 0, false, 0},
        TailCase{"\t", "\t", "", 0, false, 0},
        // Bytes 128-255 stay as they are: é (0x82) is not upper-cased.
        TailCase{"caf\x82.lzh", "CAF\x82.LZH", "", 0, false, 0},
        // A CR or a NUL ends the tail; what follows is never read.
        TailCase{"x.lzh\r/n /s", "X.LZH", "", 0, false, 0},
        TailCase{std::string("x.lzh\0/s", 8), "X.LZH", "", 0, false, 0},
        TailCase{"  \r x.lzh", "", "", 0, false, 1},
        // "/?" alone is the empty tail; beside other words, or behind a
        // path, it is a file spec as any other. The host options never reach
        // the tail: a word "--help" there (after "--") is a file's name.
        TailCase{"/?", "", "", 0, false, 1},
        TailCase{"  /? ", "", "", 0, false, 1},
        TailCase{"/? x.lzh", "/? X.LZH", "", 0, false, 0},
        TailCase{"--help", "--HELP", "", 0, false, 0},
        TailCase{"-h", "-H", "", 0, false, 0},
        TailCase{"--help /n", "--HELP", "", 1, false, 0},
        TailCase{"--help x.lzh", "--HELP X.LZH", "", 0, false, 0},
        TailCase{".\\--help", ".\\--HELP", ".\\", 0, false, 0},
        TailCase{"--version", "--VERSION", "", 0, false, 0}));

TEST(CommandLine, TailWordsCountOnlyAsTheWholeTail) {
  const std::pair<std::string, TailWord> cases[] = {
      {"/?", TailWord::help},        {" /?  ", TailWord::help},      {"", TailWord::none},
      {"/? /n", TailWord::none},     {".\\/?", TailWord::none},      {"--help", TailWord::none},
      {"--version", TailWord::none}, {"/h", TailWord::none}};
  for (const auto& [tail, word] : cases) EXPECT_EQ(tail_word(tail), word) << tail;
}

TEST(CommandLine, CommandTextIsCutBeforeTheKeepMarker) {
  SessionState state;
  // The cut before "/N" leaves two blanks after "/S", which are trimmed. The "/B" goes into
  // file_spec alone, so command_text stays as typed apart from capitals and blanks.
  read_command_line(state, " a\\b.lzh /s  /n rest");
  EXPECT_EQ(state.command_text, "A\\B.LZH /S");
  EXPECT_EQ(state.file_spec, "A\\B.LZH /S/B");
}

TEST(CommandLine, ResetsFlagsOfAnEarlierCall) {
  SessionState state;
  // The same state is read again on purpose: the empty tail sets help_requested and "/n" sets
  // keep_archives, and a plain spec must bring each back to 0.
  read_command_line(state, "");
  read_command_line(state, "x.lzh");
  EXPECT_EQ(state.help_requested, 0);
  read_command_line(state, "x.lzh /n");
  read_command_line(state, "x.lzh");
  EXPECT_EQ(state.keep_archives, 0);
}

TEST(CommandLine, LongTailIsTakenWhole) {
  // 5009 bytes, far beyond the 127 a DOS command tail can hold: no fixed length may cut the spec
  // or its prefix.
  std::string tail(5000, 'a');
  tail += "\\b.lzh /s";
  SessionState state;
  read_command_line(state, tail);
  EXPECT_EQ(state.directory_prefix, std::string(5000, 'A') + "\\");
  EXPECT_EQ(state.file_spec, std::string(5000, 'A') + "\\B.LZH /S/B");
}

TEST(CommandLine, EveryByteValueIsAccepted) {
  // NUL and CR are left out because either would end the tail early. The run starts at byte 1 and
  // ends at 255, so the space inside it is never at an edge and is not trimmed.
  std::string all;
  for (int b = 1; b < 256; ++b) {
    if (b != '\r') all.push_back(static_cast<char>(b));
  }
  SessionState state;
  read_command_line(state, all);
  // Only a-z change; no "N" follows the "/" in this run of bytes.
  std::string expected;
  for (char c : all) expected.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c);
  EXPECT_EQ(state.command_text, expected);
  EXPECT_EQ(state.help_requested, 0);
  // Each value then fills a tail of three equal bytes: "aaa" gives "AAA", while three NULs, CRs or
  // spaces give an empty spec.
  for (int b = 0; b < 256; ++b) {
    char c = static_cast<char>(b);
    read_command_line(state, std::string(3, c));
    bool ends_or_blank = c == '\0' || c == '\r' || c == ' ';
    char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    EXPECT_EQ(state.file_spec, ends_or_blank ? "" : std::string(3, upper)) << "byte " << b;
  }
}

TEST(CommandLine, TheLogOptionIsTakenOutOfTheWordsBeforeTheEndOfOptions) {
  struct Case {
    std::vector<std::string> words;
    const char* file;  // null: no log
    std::vector<std::string> rest;
    bool refused = false;
  };
  const Case cases[] = {
      {{"*.LZH"}, nullptr, {"*.LZH"}},
      {{"--log", "runs.log", "*.LZH", "/N"}, "runs.log", {"*.LZH", "/N"}},
      {{"*.LZH", "--log=/var/log/my runs.log"}, "/var/log/my runs.log", {"*.LZH"}},
      {{"--log=a", "x.lzh", "--log", "b"}, "b", {"x.lzh"}},
      // The file is taken as written, even when it looks like an option.
      {{"--log", "--help", "x.lzh"}, "--help", {"x.lzh"}},
      {{"x.lzh", "--", "--log", "y"}, nullptr, {"x.lzh", "--", "--log", "y"}},
      {{"--LOG", "y"}, nullptr, {"--LOG", "y"}},
      {{"x.lzh", "--log"}, nullptr, {}, true},
      {{"--log=", "x.lzh"}, nullptr, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    std::vector<std::string> words = c.words;
    const LogOption log = take_log_option(words);
    EXPECT_EQ(!log.problem.empty(), c.refused) << log.problem;
    if (c.refused) continue;
    EXPECT_EQ(log.given, c.file != nullptr);
    EXPECT_EQ(log.file, c.file ? c.file : "");
    EXPECT_EQ(words, c.rest);
  }
}

}  // namespace
}  // namespace vornale
