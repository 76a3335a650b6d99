/*
 * Cuts one command line into pieces, in stages. take_redirections copies the line without its
 * redirections, split_command then picks the command word off the front, and the remaining
 * functions cut its tail into words and switches. No state is kept between calls. Tails and words
 * are views into the caller's text, so that text must outlive them, while names, targets and
 * switches are copies.
 */
#include "command/command_line.h"

#include "dos/names.h"

namespace command {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_leading_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view trim_blanks(std::string_view text) {
  text = trim_leading_blanks(text);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

namespace {

// Stopping at the operators too lets "DIR>A>B" yield two targets, and leaves a "|" after a target
// for the main loop to reject.
bool ends_target(char c) { return is_blank(c) || c == '<' || c == '>' || c == '|'; }

// Characters that end a built-in's name when glued to its arguments.
bool ends_builtin_name(char c) {
  switch (c) {
    case ' ': case '\t': case '/': case '\\': case '.': case ':': case ',':
    case ';': case '=': case '+': case '[': case ']': case '"':
      return true;
    default:
      return false;
  }
}

bool ends_program_name(char c) {
  return is_blank(c) || c == '/' || c == ',' || c == ';' || c == '=';
}

}  // namespace

// Quotes get no special treatment, so a ">" between them still redirects. On a syntax error the
// result holds just what was gathered up to that point.
RedirectedLine take_redirections(std::string_view line) {
  RedirectedLine result;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == '|') {
      result.syntax_error = true;
      return result;
    }
    if (c != '>' && c != '<') {
      result.command.push_back(c);
      ++i;
      continue;
    }
    bool append = false;
    ++i;
    if (c == '>' && i < line.size() && line[i] == '>') {
      append = true;
      ++i;
    }
    while (i < line.size() && is_blank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !ends_target(line[i])) ++i;
    // Reached when the line ends after the operator or another operator follows, as in "DIR > <X".
    if (i == start) {
      result.syntax_error = true;
      return result;
    }
    std::string target(line.substr(start, i - start));
    if (c == '<') {
      result.redirections.input = std::move(target);
    } else {
      // Both fields are set together, so in ">>A >B" the later ">B" also switches append off
      // again.
      result.redirections.output = std::move(target);
      result.redirections.append = append;
    }
  }
  return result;
}

CommandWord split_command(std::string_view text, bool (*is_builtin)(std::string_view)) {
  CommandWord word;
  text = trim_leading_blanks(text);
  if (text.empty()) return word;
  if (text.front() == ':') {
    word.kind = CommandWord::Kind::label;
    word.tail = text.substr(1);
    return word;
  }
  // "C:" with at most blanks after it changes the drive; "C:X" goes on to the name scans below.
  if (text.size() >= 2 && dos::is_ascii_letter(text[0]) && text[1] == ':' &&
      trim_blanks(text.substr(2)).empty()) {
    word.kind = CommandWord::Kind::drive_change;
    word.name = dos::to_upper_ascii(text.substr(0, 2));
    return word;
  }
  // The built-in scan comes first and stops at more characters: "CD.." gives the candidate "CD"
  // and the tail "..".
  std::size_t length = 0;
  while (length < text.size() && !ends_builtin_name(text[length])) ++length;
  std::string candidate = dos::to_upper_ascii(text.substr(0, length));
  if (length > 0 && is_builtin(candidate)) {
    word.kind = CommandWord::Kind::builtin;
    word.name = std::move(candidate);
    word.tail = text.substr(length);
    return word;
  }
  // Scanned again from the start, since "\", ":" and "." belong to a program's path:
  // "C:\TOOLS\LHA.EXE /X" keeps its whole path as the name.
  length = 0;
  while (length < text.size() && !ends_program_name(text[length])) ++length;
  if (length == 0) {
    // A line such as "/X" or "=": no name at all.
    word.kind = CommandWord::Kind::program;
    word.tail = text;
    return word;
  }
  word.kind = CommandWord::Kind::program;
  word.name = dos::to_upper_ascii(text.substr(0, length));
  word.tail = text.substr(length);
  return word;
}

namespace {

// A run of delimiters counts as one, so no word is empty: "A,,B" split at commas gives "A" and
// "B".
template <typename IsDelimiter>
std::vector<std::string_view> split_on(std::string_view text, IsDelimiter is_delimiter) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_delimiter(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_delimiter(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

}  // namespace

std::vector<std::string_view> split_words(std::string_view text) {
  return split_on(text, is_blank);
}

std::vector<std::string_view> split_arguments(std::string_view text) {
  return split_on(text, [](char c) { return is_blank(c) || c == ',' || c == ';' || c == '='; });
}

SwitchedWord split_switches(std::string_view word) {
  SwitchedWord result;
  std::size_t slash = word.find('/');
  result.word = word.substr(0, slash);
  // For "X.LZH/S/B" the slashes are at 5 and 7, so the first item has 7 - 5 - 1 = 1 character,
  // "S"; the last item runs to the end. A trailing "/" adds an empty switch.
  while (slash != std::string_view::npos) {
    std::size_t next = word.find('/', slash + 1);
    std::string_view item = word.substr(slash + 1, next == std::string_view::npos
                                                       ? std::string_view::npos
                                                       : next - slash - 1);
    result.switches.push_back(dos::to_upper_ascii(item));
    slash = next;
  }
  return result;
}

}  // namespace command
