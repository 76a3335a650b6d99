// The table of the programs of the one executable, and the choice among them
// by the name it was started as. The executable and its test build with
// failing tools share them.
#pragma once

#include "dos/bundled_programs.h"

namespace bundle {

// COMMAND.COM, LHA.EXE and PKZIP.EXE, the tools with the entries given (the
// test build wraps the real ones). The table lasts as long as the process;
// the interpreter's entries hand it on to the programs it starts.
dos::BundledPrograms programs(dos::ProgramEntry lha_entry, dos::ProgramEntry pkzip_entry);

// main() of the executable: the program of `programs` that argv[0] names,
// else the program itself.
int run(int argc, char** argv, dos::BundledPrograms programs);

}  // namespace bundle
