// COMMAND.COM's entry (in main.cc): what the executable runs when started
// under that name.
#pragma once

#include "dos/bundled_programs.h"

namespace command {

// `bundled`: the programs of this executable that are started without exec.
int command_com_main(int argc, char** argv, dos::BundledPrograms bundled);

}  // namespace command
