// The rule for adding to an archive that is there already: an entry it holds
// may be written again only with the same contents, so that an update never
// loses what the archive held. Names compare as the writer replaces them
// (the names as stored).
#pragma once

#include <string>
#include <vector>

#include "tools/pkzip/tree_walk.h"

namespace pkzip {

struct MergeCheck {
  std::string differing;  // the first entry held with other contents, as stored
  std::string problem;    // the archive could not be read: one line
};

// Compares each of `entries` with the entry of the same name in the archive
// open as `original` (only read): a folder matches
// a folder, a link a link of the same target, a file a file of the same
// bytes. An entry that cannot be read back counts as other contents.
MergeCheck check_merge(int original, const std::vector<PackEntry>& entries);

}  // namespace pkzip
