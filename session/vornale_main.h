// The program's entry (in main.cc): what the executable runs under any name
// but those of the bundled system programs.
#pragma once

#include "dos/bundled_programs.h"

namespace vornale {

// `bundled`: the programs of this executable, the interpreter among them,
// that are started without exec.
int vornale_main(int argc, char** argv, dos::BundledPrograms bundled);

}  // namespace vornale
