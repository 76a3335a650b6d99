// Emptying and removing ~VRN: after each archive, and when one is found left
// over by a run that ended early.
#pragma once

#include "platform/platform.h"

namespace vornale {

// Records the start directory in VORNALE.K1, changes into ~VRN once it is
// confirmed to be the directory directly inside it, and walks it empty
// behind the removal notice. Back in the start directory, ~VRN itself is
// removed when `remove_directory` holds, and the record and level listings
// are deleted.
void empty_temporary_directory(platform::Platform& platform, bool remove_directory);

// Makes ~VRN for the next archive and records it as the run's
// (conversion/temporary_mark.h). A ~VRN of the run already there (one the
// removal could not empty before) is emptied first with the same confirmed
// walk, followed by an empty line; false when it still holds something: the
// archive must not be extracted into it. A ~VRN that is not the run's (a
// file, a link, a folder it did not record) ends the run with "Path not
// found" before anything is touched.
bool prepare_temporary_directory(platform::Platform& platform);

// After empty_temporary_directory: a ~VRN the walk left is removed on the
// host, never following a link; the run's record of it goes with it. When
// even that fails, one line names ~VRN and how to remove it, and the
// answer is false.
bool finish_temporary_directory(platform::Platform& platform);

}  // namespace vornale
