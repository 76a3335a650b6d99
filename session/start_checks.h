// What the program checks before the screen (its start folder, the PKZIP
// options, the code page): a problem ends the run with one line on standard
// error (exit code 2), before anything is changed.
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

// Every check before the screen, in order, the first problem found as one
// line (none: the run may start): the start folder and a leftover of an
// earlier run there (when `uses_start_folder`; a leftover is left to the
// run that works there now, if one does), the options in PKZIP, and the
// code page setting, which it takes for LHA.EXE to read names in.
std::optional<std::string> start_up_problem(const dos::View& view, bool uses_start_folder);

// The settings alone (PKZIP, VORNALE_CODEPAGE), for a dry run, which uses
// no folder of its own.
std::optional<std::string> settings_problem();

}  // namespace vornale
