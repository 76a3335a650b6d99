// What each of the run's own work files holds, so that a file under one of
// their names is taken for the run's by its contents, never by its name
// alone: a user's notes saved as vornale.xq0 are not the run's to delete.
// Each test also takes what a run killed while writing leaves: an empty
// file, or one whose last line was cut short.
#pragma once

#include <string_view>

namespace vornale {

// True when `text` is what the run writes under `dos_name` (a name that
// is_work_file_name accepts): the raw listing VORNALE.XQ1 (DIR's listing,
// or the bare one of DOS paths), the work list VORNALE.XQ0 (lines of DOS
// paths), the start-directory record VORNALE.K1 (the one line CD shows), a
// level listing VORNALE.K2 to K99 (DIR's listing) or the record VORNALE.VRN
// (one line on ~VRN).
bool holds_work_file_contents(std::string_view dos_name, std::string_view text);

}  // namespace vornale
