// The program's entry (in main.cc): what the executable runs under any name
// but those of the bundled system programs.
#pragma once

#include "dos/bundled_programs.h"

namespace vornale {

// The programs it starts without exec, the interpreter among them, are those
// of dos::bundled_programs().
int vornale_main(int argc, char** argv);

}  // namespace vornale
