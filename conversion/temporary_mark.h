// How a run knows a ~VRN for its own: right after it makes ~VRN it writes
// the folder's identity (inode, birth time where the file system keeps one,
// device) into VORNALE.VRN beside it, and deletes that record once ~VRN is
// gone. A ~VRN is a run's only when it is a real folder whose identity is
// the one recorded; anything else of that name is never touched.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "dos/error.h"
#include "dos/view.h"
#include "platform/platform.h"
#include "record/run_file_names.h"  // kTemporaryMark

namespace vornale {

// The line VORNALE.VRN holds for the folder `host_folder`: "~VRN", its
// inode, its birth time ("-" where the file system keeps none) and its
// device; none unless it is a real folder. A line without the device, as
// older runs wrote it, still names the folder of that inode and birth time.
std::optional<std::string> temporary_identity(const std::filesystem::path& host_folder);

// Records, just before MD ~VRN, that the run is making ~VRN: a ~VRN found
// with that record is the run's only while it is empty.
void mark_pending_temporary_directory(platform::Platform& platform);

// Records the identity of ~VRN, a real folder directly inside the current
// directory (else "Path not found"), in VORNALE.VRN (file 3).
void mark_temporary_directory(platform::Platform& platform);

// True when ~VRN in the view's current directory is a real folder that
// VORNALE.VRN, a plain file, names; or an empty one while VORNALE.VRN says
// it was being made.
bool temporary_directory_marked(const dos::View& view);

// Removes the marked ~VRN with all it holds, never following a link, on the
// host (no listing, no DOS command). none when it is gone, or a host error.
dos::Error remove_marked_tree(const dos::View& view);

// Whether ~VRN is still there in the view's current directory.
bool temporary_directory_present(const dos::View& view);

// True when the folder ~VRN holds nothing.
bool temporary_directory_empty(const dos::View& view);

}  // namespace vornale
