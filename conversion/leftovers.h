// What a run that ended early (killed, or stopped by the error report) left
// in its start folder, cleared by the next run there before it lists
// anything. The next run holds the folder's lock, so whatever it finds of
// those names is stale: no other run can be using them.
#pragma once

#include "platform/platform.h"
#include "session/session_state.h"

namespace vornale {

// Deletes VRNBATCH.BAT, VORNALE.XQ0, VORNALE.XQ1, VORNALE.K1 to VORNALE.K??
// and the packer's temporary files that no packer holds, without a word;
// then empties and removes a ~VRN behind the removal notice, as a ~VRN met
// before an archive is. Without leftovers it shows nothing and runs no
// command.
void clear_leftovers(SessionState& state, platform::Platform& platform);

}  // namespace vornale
