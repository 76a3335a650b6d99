// The rule for adding to an archive that is there already: nothing it holds
// is replaced, and nothing added lands where an extraction puts one of its
// entries (names compare as name_conflict.h tells), unless it is that very
// entry: the same name and the same contents, which is then left as it is.
#pragma once

#include <string>
#include <vector>

#include "tools/pkzip/tree_walk.h"

namespace pkzip {

struct MergeCheck {
  std::string differing;     // an entry held under the very name with other contents, as read
  std::string clash_held;    // else an entry held that one added would meet, as read
  std::string clash_added;   // and that entry's name
  std::string problem;       // the archive could not be read, or holds more than entries: one line
  std::vector<bool> already_held;  // for each entry: the archive holds it as it is
};

// Compares each of `entries` with the entries of the archive open as
// `original` (only read) that it meets: a folder matches a folder, a link a
// link of the same target, a file a file of the same bytes. An entry that
// cannot be read back counts as other contents. An archive with bytes before
// its first entry (a self-extractor) is a problem: it is not updated, since
// the rewrite would drop them.
MergeCheck check_merge(int original, const std::vector<PackEntry>& entries);

// The archive open as `fd` begins with its first entry (or, empty, with its
// end record). check_merge refuses one that does not.
bool starts_with_an_entry(int fd);

}  // namespace pkzip
