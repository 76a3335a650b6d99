// Level 0 and 1 headers that liblhasa refuses for want of a file name,
// although their checksum holds: the folder entries some archivers write
// with an empty name (level 0, "-lhd-"), and folders written as empty
// "-lh0-" files whose name lies in the folder extension alone (level 1).
#pragma once

#include <cstdint>
#include <optional>

#include "tools/lha/archive.h"

namespace lha {

// The header at `offset` of the archive open as `fd`, `size` bytes long,
// when it is such a header: the entry with its offsets, a folder when its
// name is a folder's (or empty, then `name` is empty). None for any other
// header, sound or not.
std::optional<Entry> read_nameless_header(int fd, std::uint64_t offset, std::uint64_t size);

}  // namespace lha
