// The tools' temporary files are held locked (flock) from the moment they
// are made until they are renamed into place or removed, so that a file of
// such a name found unlocked is known to be left over by a tool that was
// killed, and may go.
#pragma once

#include <sys/types.h>

#include <string>

namespace tools {

// Creates `name` in the folder `folder_fd` (O_EXCL, never through a link)
// and locks it. Returns the descriptor, or -errno; -EEXIST also when a tool
// clearing leftovers took the new file away first (try another name). On a
// file system without flock the file is made unlocked: nothing will ever
// remove it as a leftover there.
int create_held_file(int folder_fd, const std::string& name, int flags, mode_t mode);

// Removes `name` from `folder_fd` when it is a plain file that no process
// holds locked. True when it was removed.
bool remove_if_abandoned(int folder_fd, const std::string& name);

}  // namespace tools
