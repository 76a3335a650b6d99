// Emptying and removing ~VRN: after each archive, and when one is found left
// over by a run that ended early.
#pragma once

#include "platform/platform.h"
#include "session/session_state.h"

namespace vornale {

// Records the start directory in VORNALE.K1, changes into ~VRN once it is
// confirmed to be the directory directly inside it, and walks it empty
// behind the removal notice. Back in the start directory, ~VRN itself is
// removed when `remove_directory` holds, and the record and level listings
// are deleted.
void empty_temporary_directory(SessionState& state, platform::Platform& platform,
                               bool remove_directory);

// A ~VRN already there is emptied (and removed when `remove_directory`
// holds) with the same confirmed walk, followed by an empty line; a file or
// link of that name ends the run with "Path not found" before anything is
// extracted. Nothing happens without a ~VRN.
void clear_stale_temporary_directory(SessionState& state, platform::Platform& platform,
                                     bool remove_directory);

}  // namespace vornale
