// Confirming on the host where the program stands before the temporary-tree
// removal deletes or descends: directories are told apart by device, inode
// and birth time (dos/identity.h), and only real directories count (never a
// link). A check that does
// not hold ends the run with "Path not found", before anything is deleted.
#pragma once

#include <string_view>
#include <sys/types.h>

#include "dos/identity.h"
#include "platform/platform.h"

namespace vornale {

// The identity of the current directory; "Path not found" when it is not a
// real directory.
dos::FolderIdentity current_directory_identity(platform::Platform& platform);

// The identity of `dos_name` directly inside the current directory: it must
// exist there as a real directory, not a link and not a file; else the run
// ends with "Path not found".
dos::FolderIdentity expect_subdirectory(platform::Platform& platform, std::string_view dos_name);
// The same, the current directory's identity `here` taken just before.
dos::FolderIdentity expect_subdirectory(platform::Platform& platform, std::string_view dos_name,
                                        const dos::FolderIdentity& here);

// Ends the run with "Path not found" unless the current directory is
// `expected`.
void confirm_current_directory(platform::Platform& platform, const dos::FolderIdentity& expected);

// What `dos_name` is in the current directory.
enum class EntryKind { missing, directory, other };  // other: a file or a link
EntryKind entry_kind(platform::Platform& platform, std::string_view dos_name);

}  // namespace vornale
