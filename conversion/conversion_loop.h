// The conversion loop: every archive of the work list, one after another.
#pragma once

#include "platform/platform.h"
#include "session/session_state.h"

namespace vornale {

// The opening header, then for each work-list line: ~VRN, progress line,
// script, its run, the removal of the temporary tree.
void convert_archives(SessionState& state, platform::Platform& platform);

}  // namespace vornale
