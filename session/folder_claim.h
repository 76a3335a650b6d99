// One run per start folder: the lock is taken before anything is written or
// deleted, and held until the run ends.
#pragma once

#include "platform/platform.h"
#include "record/session_state.h"

namespace vornale {

// Locks the current directory, and the folders outside it that the specs
// name (spec_folders). False when another run holds one or one cannot be
// locked: the refusal line is shown, a note naming that folder is kept for
// after the screen, and start_folder_refused set (exit code 4).
bool claim_start_folder(SessionState& state, platform::Platform& platform);

}  // namespace vornale
