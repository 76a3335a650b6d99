// The session driver: the order of the phases of one run.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/platform.h"
#include "record/session_state.h"

namespace vornale {

// The version the banner shows and "vornale --version" prints.
inline constexpr std::string_view kVersionText = "1.00";

// Screen reset through the command interpreter, set colour 7 on 0, clear.
void reset_screen(platform::Platform& platform);

// The whole run; a ProgramFailure escapes to the caller. A stop signal
// (platform::RunStopped) before the start folder is claimed, or at a help
// page, escapes too; once the folder is the run's, the run clears its own
// files and returns with state.stopped_by_signal set.
void run_session(SessionState& state, platform::Platform& platform,
                 std::string_view command_tail);

// After a failure ended the run (the error report shown, every file
// closed): back in `start_folder`, the run's own files there and its ~VRN
// are cleared, once the run had claimed the folder. An archive at work
// stays as it was. The exit code of such an end: 3 once the conversions
// had begun (archives were left), else 1.
void clear_after_failure(const SessionState& state, platform::Platform& platform,
                         const std::filesystem::path& start_folder);
int failure_exit_code(const SessionState& state);

// The exit code of an orderly end: 0, 3 when at least one archive of the
// work list was not converted, 4 when the start folder was refused.
int orderly_exit_code(const SessionState& state);

}  // namespace vornale
