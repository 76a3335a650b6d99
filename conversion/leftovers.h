// What a run that ended early (killed, or stopped by the error report) left
// in its start folder, and what the next run there does with it.
//
// A run owns these names of its start folder: the folder ~VRN and its record
// VORNALE.VRN (conversion/work_folder.h), the script VRNBATCH.BAT, the
// work files VORNALE.XQ0, VORNALE.XQ1 and VORNALE.K1 to VORNALE.K99, and the
// packer's ~PK?????.TMP; its commands delete every VORNALE.XQ? and
// VORNALE.K??. Only what is provably a run's is cleared: a ~VRN that its
// record names, a VRNBATCH.BAT that holds a conversion script (or one cut
// short), the work files as plain files holding what the run writes there
// (conversion/work_file_contents.h). Anything else under those names is
// never touched: the run does not start.
#pragma once

#include <optional>
#include <string>

#include "dos/view.h"
#include "platform/platform.h"

namespace vornale {

// The first of those names in the view's current directory that is not
// provably a run's, or that the run could not clear (read-only), as one line
// that names it and says what to do; none when the run may go on. Looks
// only.
std::optional<std::string> leftover_problem(const dos::View& view);

// Clears a run's leftovers without a word: the work files, the packer's
// temporary files that no packer holds, a marked ~VRN with all it holds
// (never following a link) and its record. Without leftovers nothing
// happens. False when something under those names is not provably a run's
// or ~VRN cannot be removed: nothing more is done, the line saying so is
// shown, and the run should end.
bool clear_leftovers(platform::Platform& platform);

// True when `text` is a conversion script as write_conversion_script writes
// it, or one cut short after its extractor's line, or empty (a run killed
// while writing it).
bool holds_conversion_script(const std::string& text);

}  // namespace vornale
