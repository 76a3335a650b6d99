// What the program checks of its start folder before the screen: a folder
// the run cannot use ends it with one line on standard error (exit code 2),
// before anything is changed.
#pragma once

#include <optional>
#include <string>

#include "dos/view.h"

namespace vornale {

// Why the start folder (the view's current directory) cannot hold a run, as
// one line that names the folder and says what to do; none when it can.
// The run writes its work files there, and every command line it issues for
// the folder must fit in 124 characters.
std::optional<std::string> start_folder_problem(const dos::View& view);

}  // namespace vornale
