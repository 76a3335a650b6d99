// IF [NOT] EXIST pattern, IF [NOT] ERRORLEVEL n, IF [NOT] a==b, each
// followed by the command to run when the condition holds (IF nests).
#include "command/builtins.h"
#include "command/command_line.h"
#include "command/dos_paths.h"
#include "command/interpreter.h"
#include "dos/names.h"

namespace command {

namespace {

// Splits off the first blank-separated word.
std::pair<std::string_view, std::string_view> first_word(std::string_view text) {
  text = trim_leading_blanks(text);
  std::size_t end = 0;
  while (end < text.size() && !is_blank(text[end])) ++end;
  // The second part keeps its leading blank: "EXIST A.TXT DIR" gives "EXIST" and " A.TXT DIR".
  // Each caller trims it when it takes the next word.
  return {text.substr(0, end), text.substr(end)};
}

// Only the word is folded, so the keyword has to be passed in upper case.
bool keyword_is(std::string_view word, std::string_view keyword) {
  return dos::to_upper_ascii(word) == keyword;
}

// True when a file (never a directory) matches; "DIR\NUL" and other device
// names hold when their directory exists.
bool file_exists(const dos::View& view, std::string_view pattern) {
  PathParts parts = split_path(pattern);
  std::string name = dos::to_upper_ascii(parts.name);
  if (name.empty()) return false;
  auto directory = locate_directory(view, parts.directory);
  if (!directory.ok()) return false;
  // Tested after the directory was found, so "NOWHERE\NUL" is false when NOWHERE does not exist.
  if (dos::is_device_name(name)) return true;
  if (!dos::has_wildcards(name)) {
    auto location = view.locate(pattern);
    return location.ok() && location.value.exists && !location.value.is_directory;
  }
  auto found = view.file_matching(directory.value.host_path, name);
  return found.ok() && found.value;
}

std::optional<int> parse_level(std::string_view word) {
  if (word.empty()) return std::nullopt;
  long value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Capped inside the loop, so a long row of digits cannot overflow: the value never exceeds
    // 100000 * 10 + 9 before it is cut back.
    if (value > 100000) value = 100000;  // far above any errorlevel
  }
  return static_cast<int>(value);
}

// A default Condition means a syntax error; holds and command count only when valid is set. The
// command is a view into the tail, so it must not outlive it.
struct Condition {
  bool holds = false;
  std::string_view command;
  bool valid = false;
};

// "a==b": operands end at a blank or "="; blanks may stand around "==".
Condition compare_strings(std::string_view text) {
  Condition result;
  text = trim_leading_blanks(text);
  std::size_t left_end = 0;
  while (left_end < text.size() && !is_blank(text[left_end]) && text[left_end] != '=') ++left_end;
  std::string_view left = text.substr(0, left_end);
  std::string_view rest = trim_leading_blanks(text.substr(left_end));
  if (left.empty() || rest.substr(0, 2) != "==") return result;
  rest = trim_leading_blanks(rest.substr(2));
  std::size_t right_end = 0;
  while (right_end < rest.size() && !is_blank(rest[right_end])) ++right_end;
  std::string_view right = rest.substr(0, right_end);
  if (right.empty()) return result;
  // Compared byte for byte, so case matters and quotes are ordinary characters. For "a==b DIR" the
  // operands are "a" and "b", and " DIR" is left as the command.
  result.holds = left == right;
  result.command = rest.substr(right_end);
  result.valid = true;
  return result;
}

Condition evaluate(Interpreter& interpreter, std::string_view text) {
  auto [word, rest] = first_word(text);
  if (keyword_is(word, "EXIST")) {
    auto [pattern, command] = first_word(rest);
    if (pattern.empty()) return {};
    return {file_exists(interpreter.view(), pattern), command, true};
  }
  if (keyword_is(word, "ERRORLEVEL")) {
    auto [number, command] = first_word(rest);
    auto level = parse_level(number);
    if (!level) return {};
    // Holds at or above the number: an errorlevel of 2 satisfies ERRORLEVEL 1 and 2 but not 3, so
    // a batch file tests the highest level first.
    return {interpreter.errorlevel() >= *level, command, true};
  }
  // Gets the whole text, not the rest, since the first word belongs to the left operand.
  // "EXIST==x" also ends up here, because its first word is not the bare keyword.
  return compare_strings(text);
}

}  // namespace

void if_command(Interpreter& interpreter, std::string_view tail) {
  auto [word, rest] = first_word(tail);
  bool negate = keyword_is(word, "NOT");
  Condition condition = evaluate(interpreter, negate ? rest : tail);
  // Checked before the result is used, so a malformed IF is reported even when its condition is
  // false.
  if (!condition.valid || trim_blanks(condition.command).empty()) {
    interpreter.message("Syntax error");
    return;
  }
  // Runs when exactly one of holds and negate is true. A nested IF comes back to if_command
  // through execute, under the redirections already in force.
  if (condition.holds != negate) interpreter.execute(condition.command);
}

}  // namespace command
