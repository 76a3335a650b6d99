// The work list: the archives matching the file spec, one path per line of
// VORNALE.XQ0, from the command interpreter's listing VORNALE.XQ1.
#pragma once

#include <string_view>
#include <vector>

#include "discovery/tried_archives.h"
#include "platform/platform.h"
#include "record/session_state.h"

namespace vornale {

// A run converts its archives in rounds. Each round lists the specs whole
// and writes a work list of at most 10000 archives that no earlier round
// took (`tried` then holds them too), until a round finds none untried.
// archives_before_round is the number taken by earlier rounds, and
// archive_total the number found so far: those and the untried ones the
// round's listing names.

// The first round: lists the specs (specs_of), writes the work list, sets
// status_row, session_start and the counts; shows the missing-file notice
// when nothing matched. Paths through a folder named ~VRN (a run's temporary tree) are
// left out, and so are the run's own files of the start folder (VORNALE.XQ1
// among them). A name given twice (by two specs, or spelt two ways) is
// listed once; a file's other names (a link, a hard link) are listed in the
// same round, and the conversion loop converts it once.
//
// Each spec is listed on its own and the work list holds their entries in
// that order. A spec that matched nothing while others did gets its
// missing-file line above the preparation line.
//
// A listing that could not be written ends the run (ProgramFailure with the
// file and the reason), never taken for one that matched nothing. A folder
// the first round's listing could not read is named in a line below the
// preparation line (or the missing-file notice) and counts as an archive
// not converted.
void prepare_work_list(SessionState& state, platform::Platform& platform, TriedArchives& tried);

// The next round, once the last round's work list is converted: lists
// again, showing nothing, and writes the work list. False when the listing
// names no archive untried (no work list then).
bool prepare_next_round(SessionState& state, platform::Platform& platform, TriedArchives& tried);

// How the one file spec of a run given no listed_specs names itself where
// it matched nothing: the run's missing-file notice names it as handed to
// DIR ("/B" appended with "/S"), the dry run as typed (command_text).
enum class SpecShown { as_listed, as_typed };

// The specs a run lists, in order: each of listed_specs, or else the one
// file spec as a list of one, `shown` as `named` says.
std::vector<ListedSpec> specs_of(const SessionState& state, SpecShown named);

// A DOS path through a folder named ~VRN: the temporary tree of a run,
// perhaps another run's at work below this one under /S. What lies there is
// extracted, not the user's, and is never taken as an archive.
bool inside_temporary_directory(std::string_view path);

}  // namespace vornale
