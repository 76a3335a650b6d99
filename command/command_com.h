// COMMAND.COM's entry (in main.cc): what the executable runs when started
// under that name.
#pragma once

#include "dos/bundled_programs.h"

namespace command {

// The programs it starts without exec are those of dos::bundled_programs().
int command_com_main(int argc, char** argv);

// The same interpreter in the calling process, for one /C line: what the
// line changes in its environment ends with it, its output goes to the
// run's sink, and the break key ends it between commands.
dos::InterpreterResult command_com_here(const dos::InterpreterRun& run);

}  // namespace command
