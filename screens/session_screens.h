// The banner, the summary bar and the farewell: the screens that frame a run.
#pragma once

#include "platform/platform.h"
#include "record/session_state.h"

namespace vornale {

// Row 1: the spaced-out name, the version and the team's credit; row 2
// empty; the cursor left at (3, 1) in white on black.
void show_banner(SessionState& state, platform::Platform& platform);
// On the cursor's row: a blue bar with the whole seconds since
// session_start (a run past midnight counts the day that began) and the
// number of archives; the cursor goes to the next row.
void show_summary(SessionState& state, platform::Platform& platform);
// On the cursor's row, in light red: the one line of a run that does not
// start because another run works in its folder (`busy`) or the folder
// cannot be locked; the colours are left light grey on black. A folder a
// host path named (`other_folder`, "" for the start folder) is named.
void show_folder_refusal(platform::Platform& platform, bool busy, std::string_view other_folder = "");
// Closes every file, deletes the work lists through the interpreter, and
// thanks the user; the last screen of every conversion course.
void show_farewell(platform::Platform& platform);

}  // namespace vornale
