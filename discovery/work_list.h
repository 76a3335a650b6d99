// The work list: the archives matching the file spec, one path per line of
// VORNALE.XQ0, from the command interpreter's listing VORNALE.XQ1.
#pragma once

#include "platform/platform.h"
#include "record/session_state.h"

namespace vornale {

// Lists file_spec, writes the work list, sets status_row, session_start and
// archive_total; shows the missing-file notice when nothing matched. Paths
// through a folder named ~VRN (a run's temporary tree) are left out, and so
// are the run's own files of the start folder (VORNALE.XQ1 among them).
//
// With listed_specs, each spec is listed on its own and the work list holds
// their entries in that order, a file named twice by the same name (by two
// specs, or spelt two ways) once; its other names (a link, a hard link) are
// listed, and the conversion loop converts it once. A spec that matched nothing while others did gets its
// missing-file line above the preparation line.
//
// A listing that could not be written ends the run (ProgramFailure with the
// file and the reason), never taken for one that matched nothing. A folder
// a listing could not read is named in a line below the preparation line
// (or the missing-file notice) and counts as an archive not converted.
void prepare_work_list(SessionState& state, platform::Platform& platform);

}  // namespace vornale
