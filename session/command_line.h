// The command tail normalised into the SessionState fields that steer the run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "record/session_state.h"

namespace vornale {

// `command_tail`: the bytes after the program's name (on Linux, the
// arguments joined by single spaces). Writes help_requested, keep_archives,
// command_text, file_spec, directory_prefix and recursive_search.
// "/?" as the whole tail (blanks around) takes the help course, as an empty
// tail does.
void read_command_line(SessionState& state, std::string_view command_tail);

// The file_spec, directory_prefix and recursive_search read_command_line gives for
// `spec_tail` (one spec and the switches), for a spec listed on its own.
void read_listed_spec(ListedSpec& spec, std::string_view spec_tail);

// True when read_command_line would take the help course for this tail.
bool takes_help_course(std::string_view command_tail);

// The DOS help word. It counts only as the whole tail, trimmed as a file
// spec is: beside other words it is part of the file spec. The host
// options (--help, --version) are read before the tail is formed.
enum class TailWord { none, help };
TailWord tail_word(std::string_view command_tail);

// "--log FILE" and "--log=FILE" among the words as the shell gives them,
// before a "--" that ends the options: taken out of `words` (the last one
// given wins), the file as written. A "--log" without a file gives a
// `problem`.
struct LogOption {
  bool given = false;
  std::string file;
  std::string problem;
};
LogOption take_log_option(std::vector<std::string>& words);

}  // namespace vornale
