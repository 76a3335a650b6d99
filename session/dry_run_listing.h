// The archives a file spec names, found through the DOS view alone as the
// run's DIR listing finds them (the same names, in the same order), so that
// a dry run writes no listing file.
#pragma once

#include <string>
#include <vector>

#include "dos/view.h"
#include "record/session_state.h"

namespace vornale {

// The DOS paths the work list would take for `spec`: a host file named
// exactly as itself; otherwise the files matching the spec in its folder,
// or with recursive_search every matching file and folder of the tree
// (depth-first, each folder's matches before its subfolders). Paths through
// a folder ~VRN and the run's own files of the start folder are left out.
std::vector<std::string> listed_archives(const dos::View& view, const ListedSpec& spec);

}  // namespace vornale
