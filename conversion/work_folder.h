// ~VRN, the folder each archive is extracted into: making it, recording it
// as the run's, recognising it again, emptying it and removing it.
//
// Right after the run makes ~VRN it writes the folder's identity (inode,
// birth time where the file system keeps one, device) into VORNALE.VRN
// beside it, and deletes that record once ~VRN is gone; a run killed in
// between leaves both for the next run. The same identity goes into the
// run's journal, where the run's own programs find it: LHA.EXE extracts
// into ~VRN under final names, since the run empties it whatever it holds. A ~VRN is a run's only when it is a
// real folder whose identity is the one recorded; anything else of that
// name is never touched.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "dos/error.h"
#include "dos/view.h"
#include "platform/platform.h"
#include "record/run_file_names.h"  // kWorkFolder, kTemporaryMark

namespace vornale {

// The line VORNALE.VRN holds for the folder `host_folder`: "~VRN", its
// inode, its birth time ("-" where the file system keeps none) and its
// device; none unless it is a real folder. A line without the device, as
// older runs wrote it, still names the folder of that inode and birth time.
std::optional<std::string> work_folder_identity(const std::filesystem::path& host_folder);

// Makes ~VRN for the next archive and records it as the run's. A ~VRN of
// the run already there (one the removal could not empty before) is emptied
// first with the same confirmed walk, followed by an empty line; false when
// it still holds something: the archive must not be extracted into it. A
// ~VRN that is not the run's (a file, a link, a folder it did not record)
// ends the run with "Path not found" before anything is touched.
bool prepare_work_folder(platform::Platform& platform);

// Makes the marker file in ~VRN before the program changes into it: when
// ~VRN is missing its creation fails, and the removal never starts in the
// wrong folder. Nothing reads it; its one line is a fixed word. It is made
// new, never through a link: when an extracted entry already holds the name
// (a file, a folder, a link), the marker is left out, and the tree walk,
// which checks the folder it enters, goes on without it.
void write_work_folder_marker(platform::ProgramFiles& files);

// Records the start directory in VORNALE.K1, changes into ~VRN once it is
// confirmed to be the directory directly inside it, and walks it empty
// behind the removal notice. Back in the start directory, ~VRN itself is
// removed when `remove_directory` holds, and the record and level listings
// are deleted.
void empty_work_folder(platform::Platform& platform, bool remove_directory);

// After empty_work_folder: a ~VRN the walk left is removed on the host,
// never following a link; the run's record of it goes with it. When even
// that fails, one line names ~VRN and how to remove it, and the answer is
// false.
bool finish_work_folder(platform::Platform& platform);

// Whether ~VRN is there in the view's current directory, whatever it is.
bool work_folder_present(const dos::View& view);

// True when ~VRN in the view's current directory is a real folder that
// VORNALE.VRN, a plain file, names; or an empty one while VORNALE.VRN says
// it was being made.
bool work_folder_is_runs(const dos::View& view);

// Removes the run's ~VRN with all it holds, never following a link, on the
// host (no listing, no DOS command). none when it is gone, or a host error.
dos::Error remove_work_folder_tree(const dos::View& view);

}  // namespace vornale
