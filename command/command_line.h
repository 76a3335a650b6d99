// Taking a command line apart without changing it: its redirections, the
// command word (a built-in may be glued to its arguments: "CD..", "DIR/W",
// "ECHO.") and the words of its arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace command {

bool is_blank(char c);  // blank or tab
std::string_view trim_blanks(std::string_view text);
std::string_view trim_leading_blanks(std::string_view text);

struct Redirections {
  std::optional<std::string> input;   // "<FILE"
  std::optional<std::string> output;  // ">FILE" or ">>FILE"
  bool append = false;
};

struct RedirectedLine {
  std::string command;  // the line with its redirections taken out
  Redirections redirections;
  bool syntax_error = false;  // ">" without a target, or a pipe
};

// Finds ">FILE", "> FILE", ">>FILE" and "<FILE" anywhere in the line; the
// last one of each kind counts, as in DOS.
RedirectedLine take_redirections(std::string_view line);

struct CommandWord {
  enum class Kind { empty, label, drive_change, builtin, program };
  Kind kind = Kind::empty;
  std::string name;       // upper case: "DIR", "C:", "C:\TOOLS\LHA.EXE"
  std::string_view tail;  // everything after the word, glue characters kept
};

// `is_builtin` says whether an upper-case word names a built-in command.
CommandWord split_command(std::string_view text, bool (*is_builtin)(std::string_view));

// Words separated by blanks and tabs.
std::vector<std::string_view> split_words(std::string_view text);
// Words separated by the DOS argument delimiters: blank, tab, ",", ";", "=".
std::vector<std::string_view> split_arguments(std::string_view text);

// A word with its "/X" switches taken off: "X.LZH/S/B" gives "X.LZH" and
// the switches "S", "B" (upper case).
struct SwitchedWord {
  std::string_view word;
  std::vector<std::string> switches;
};
SwitchedWord split_switches(std::string_view word);

}  // namespace command
