// The session driver: the order of the phases of one run.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "record/session_state.h"

namespace vornale {

// The version the banner shows and "vornale --version" prints.
inline constexpr std::string_view kVersionText = "1.00";

// Screen reset through the command interpreter, set colour 7 on 0, clear.
void reset_screen(platform::Platform& platform);

// The whole run; a ProgramFailure escapes to the caller.
void run_session(SessionState& state, platform::Platform& platform,
                 std::string_view command_tail);

// The exit code of an orderly end: 0, 3 when at least one archive of the
// work list was not converted, 4 when the start folder was refused.
int orderly_exit_code(const SessionState& state);

}  // namespace vornale
