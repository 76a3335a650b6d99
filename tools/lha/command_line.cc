/*
 * Turns the arguments into a CommandLine and decides which entries its patterns select. The parser
 * reads from left to right: command, archive, an optional destination, then patterns, which it
 * stores in upper case. matches_any cuts each pattern at its separators and compares the parts
 * with an entry's path components.
 */
#include "tools/lha/command_line.h"

#include "dos/code_page.h"
#include "dos/names.h"

namespace lha {

const char kUsage[] = "Usage: LHA {x|e|l|t} ARCHIVE[.LZH] [DEST\\] [PATTERN...]";

namespace {

bool ends_with_separator(const std::string& text) {
  return !text.empty() && (text.back() == '\\' || text.back() == '/');
}

// Empty parts are dropped, so leading, doubled and trailing separators do not count: "\SUB\\*.TXT"
// gives SUB and *.TXT, and "\" alone gives no parts.
std::vector<std::string> split_pattern(const std::string& pattern) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : pattern) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

}  // namespace

std::optional<CommandLine> parse_command_line(const std::vector<std::string>& args,
                                              std::string& problem) {
  if (args.empty()) {
    problem = "no command given";
    return std::nullopt;
  }
  CommandLine line;
  const std::string command = dos::to_upper_ascii(args[0]);
  if (command == "X") {
    line.command = Command::extract;
  } else if (command == "E") {
    line.command = Command::extract_flat;
  } else if (command == "L") {
    line.command = Command::list;
  } else if (command == "T") {
    line.command = Command::test;
  } else {
    problem = "unknown command " + args[0];
    return std::nullopt;
  }
  std::size_t i = 1;
  if (i < args.size() && !args[i].empty() && args[i][0] == '-') {
    problem = "unknown option " + args[i];
    return std::nullopt;
  }
  if (i >= args.size()) {
    problem = "no archive given";
    return std::nullopt;
  }
  line.archive = args[i++];
  if (i < args.size() && ends_with_separator(args[i])) line.destination = args[i++];
  for (; i < args.size(); ++i) line.patterns.push_back(dos::to_upper_ascii(args[i]));
  if (line.patterns.empty()) line.patterns.push_back("*.*");
  return line;
}

namespace {

// A name as the patterns (DOS text, code page 437) see it: a Unicode name in
// its code page 437 letters, bytes that are no UTF-8 as they are.
std::string pattern_form(const std::string& component) {
  return dos::is_valid_utf8(component) ? dos::dos_letters(component) : component;
}

}  // namespace

// components must not be empty, because a one-part pattern is compared with its last element.
// Wildcards do not reach across folders: SUB\*.TXT has two parts and cannot match SUB\A\B.TXT,
// which has three.
bool matches_any(const std::vector<std::string>& patterns,
                 const std::vector<std::string>& components) {
  for (const std::string& pattern : patterns) {
    const std::vector<std::string> parts = split_pattern(pattern);
    if (parts.empty()) continue;
    if (parts.size() == 1) {
      if (dos::matches_pattern(parts[0], pattern_form(components.back()))) return true;
      continue;
    }
    if (parts.size() != components.size()) continue;
    bool all = true;
    for (std::size_t k = 0; k < parts.size() && all; ++k) {
      all = dos::matches_pattern(parts[k], pattern_form(components[k]));
    }
    if (all) return true;
  }
  return false;
}

}  // namespace lha
