// "vornale -n": what a run would do with the archives its specs name, told
// on standard output, with nothing written anywhere: no lock, no work file,
// no leftover cleared, so that it runs beside another run and on read-only
// media.
#pragma once

#include <cstdio>
#include <string_view>

#include "dos/view.h"
#include "record/session_state.h"

namespace vornale {

// `command_tail` and the listed_specs of `state` as read_typed_words gives
// them. Writes one line per archive to `out`, then a count; a spec that
// names nothing gets its missing-file line. Returns the exit code: 0, or 5
// when `out` could not be written.
int dry_run(SessionState& state, const dos::View& view, std::string_view command_tail, std::FILE* out);

}  // namespace vornale
