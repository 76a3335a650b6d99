// The command tail normalised into the SessionState fields that steer the run.
#pragma once

#include <string_view>

#include "session/session_state.h"

namespace vornale {

// `command_tail`: the bytes after the program's name (on Linux, the
// arguments joined by single spaces). Writes help_requested, keep_archives,
// command_text, file_spec, directory_prefix and recursive_search.
void read_command_line(SessionState& state, std::string_view command_tail);

}  // namespace vornale
