// Taking lines apart: redirections, the command word with its glue, switches.
#include <gtest/gtest.h>

#include "command/builtins.h"
#include "command/command_line.h"

namespace command {
namespace {

// The row ">A ECHO x >B" pins two rules at once: the later target replaces the earlier one, and
// the blanks beside both stay in the command.
TEST(CommandLine, Redirections) {
  struct Case {
    std::string line;
    std::string command;
    std::optional<std::string> input, output;
    bool append;
    bool syntax_error;
  } cases[] = {
      {"DIR *.LZH >VORNALE.XQ1", "DIR *.LZH ", std::nullopt, "VORNALE.XQ1", false, false},
      {"DIR >C:\\WORK\\\\VORNALE.K2", "DIR ", std::nullopt, "C:\\WORK\\\\VORNALE.K2", false, false},
      {"ECHO x>> LOG", "ECHO x", std::nullopt, "LOG", true, false},
      {">A ECHO x >B", " ECHO x ", std::nullopt, "B", false, false},
      {"SORT <IN >OUT", "SORT  ", "IN", "OUT", false, false},
      {"MD ~VRN >NUL", "MD ~VRN ", std::nullopt, "NUL", false, false},
      {"ECHO >", "", std::nullopt, std::nullopt, false, true},
      {"ECHO a|b", "", std::nullopt, std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    RedirectedLine parsed = take_redirections(c.line);
    EXPECT_EQ(parsed.syntax_error, c.syntax_error) << c.line;
    // After a syntax error the command is only partly filled ("ECHO a" for "ECHO a|b"), so the
    // other columns of such rows are not compared.
    if (c.syntax_error) continue;
    EXPECT_EQ(parsed.command, c.command) << c.line;
    EXPECT_EQ(parsed.redirections.input, c.input) << c.line;
    EXPECT_EQ(parsed.redirections.output, c.output) << c.line;
    EXPECT_EQ(parsed.redirections.append, c.append) << c.line;
  }
}

// "ECHOES" shows that a built-in must match the whole scanned word, not just its beginning, and
// "C:DIR" that a drive letter with text behind it is no drive change. "LHA.EXE x" and "CD.."
// differ only in whether the part before the dot is a built-in.
TEST(CommandLine, CommandWords) {
  using Kind = CommandWord::Kind;
  struct Case {
    std::string text;
    Kind kind;
    std::string name;
    std::string tail;
  } cases[] = {
      {"  ", Kind::empty, "", ""},
      {":FIN", Kind::label, "", "FIN"},
      {"d:", Kind::drive_change, "D:", ""},
      {"cd..", Kind::builtin, "CD", ".."},
      {"CD\\", Kind::builtin, "CD", "\\"},
      {"ECHO.", Kind::builtin, "ECHO", "."},
      {"DIR/W", Kind::builtin, "DIR", "/W"},
      {"  echo hi", Kind::builtin, "ECHO", " hi"},
      {"VRNBATCH", Kind::program, "VRNBATCH", ""},
      {"LHA x A.LZH ~VRN\\ *.*", Kind::program, "LHA", " x A.LZH ~VRN\\ *.*"},
      {"LHA.EXE x", Kind::program, "LHA.EXE", " x"},
      {"C:\\TOOLS\\PKZIP -r", Kind::program, "C:\\TOOLS\\PKZIP", " -r"},
      {"ECHOES", Kind::program, "ECHOES", ""},
      {"C:DIR", Kind::program, "C:DIR", ""},
  };
  for (const auto& c : cases) {
    // The tail is a view into c.text, which lives as long as the table; a temporary string here
    // would leave it dangling.
    CommandWord word = split_command(c.text, is_builtin);
    EXPECT_EQ(word.kind, c.kind) << c.text;
    EXPECT_EQ(word.name, c.name) << c.text;
    EXPECT_EQ(word.tail, c.tail) << c.text;
  }
}

TEST(CommandLine, WordsArgumentsAndSwitches) {
  EXPECT_EQ(split_words(" a\tb  c "), (std::vector<std::string_view>{"a", "b", "c"}));
  // Unlike split_words, this one also splits at "=", so "c=d" is two arguments.
  EXPECT_EQ(split_arguments("a,b;c=d e"),
            (std::vector<std::string_view>{"a", "b", "c", "d", "e"}));
  SwitchedWord word = split_switches("X.LZH/s/B");
  // Only the switches are put in upper case; the word is a view and keeps its spelling.
  EXPECT_EQ(word.word, "X.LZH");
  EXPECT_EQ(word.switches, (std::vector<std::string>{"S", "B"}));
  // A word that starts with its slash has nothing before it, so the word part is empty.
  EXPECT_EQ(split_switches("/W").word, "");
}

}  // namespace
}  // namespace command
