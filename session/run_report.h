// What a run says on standard error once its screen has ended, wherever
// standard error goes: each archive it kept, its host path and why, then
// how many of the work list's archives were kept and, when the run was
// stopped, how many it never began; and that the log lost lines.
#pragma once

#include <string>

#include "record/session_state.h"

namespace vornale {

// The report's lines, "" when there is nothing to say. Names are escaped
// as `ls -b` escapes them, blanks aside (conversion/host_text.h).
std::string run_report(const SessionState& state);

// Writes the report, and gives the run's exit code: 3 in place of 0 when
// the log is incomplete.
int report_after_screen(const SessionState& state, int code);

}  // namespace vornale
