// One run per start folder: the lock is taken before anything is written or
// deleted, and held until the run ends.
#pragma once

#include "platform/platform.h"
#include "session/session_state.h"

namespace vornale {

// Locks the current directory. False when another run holds it or it cannot
// be locked: the refusal line is shown and start_folder_refused set (exit
// code 4).
bool claim_start_folder(SessionState& state, platform::Platform& platform);

}  // namespace vornale
