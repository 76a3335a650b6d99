// The work list: the archives matching the file spec, one path per line of
// VORNALE.XQ0, from the command interpreter's listing VORNALE.XQ1.
#pragma once

#include "platform/platform.h"
#include "session/session_state.h"

namespace vornale {

// Lists file_spec, writes the work list, sets status_row, session_start and
// archive_total; shows the missing-file notice when nothing matched. Paths
// through a folder named ~VRN (a run's temporary tree) are left out.
void prepare_work_list(SessionState& state, platform::Platform& platform);

}  // namespace vornale
