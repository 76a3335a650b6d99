// The LHA.EXE command line: LHA <command> [-options] ARCHIVE [DEST\] [PATTERN...]
// Commands x (extract with folders), e (extract without folders), l (list)
// and t (test), in either case. DEST is the argument after ARCHIVE that
// ends with "\" or "/"; patterns default to "*.*".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lha {

enum class Command { extract, extract_flat, list, test };

struct CommandLine {
  Command command = Command::extract;
  std::string archive;                 // DOS path as given
  std::optional<std::string> destination;  // DOS path as given, separator included
  std::vector<std::string> patterns;   // upper case, never empty
};

// Nothing and a one-line `problem` for a usage error.
std::optional<CommandLine> parse_command_line(const std::vector<std::string>& args,
                                              std::string& problem);

// DOS wildcard match of the patterns against an entry: a pattern without a
// separator is matched with the entry's file name, one with separators
// against its whole path, component by component.
bool matches_any(const std::vector<std::string>& patterns,
                 const std::vector<std::string>& components);

extern const char kUsage[];

}  // namespace lha
