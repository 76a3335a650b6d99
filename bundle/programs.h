// The table of the programs of the one executable, and the choice among them
// by the name it was started as. The executable and its test build with
// failing tools share them.
#pragma once

#include "dos/bundled_programs.h"

namespace bundle {

// COMMAND.COM, LHA.EXE and PKZIP.EXE, the tools with the entries given (the
// test build wraps the real ones). The table lasts as long as the process.
dos::BundledPrograms programs(dos::ProgramEntry lha_entry, dos::ProgramEntry pkzip_entry);

// main() of the executable: the fork hooks are set (fork_hooks.h),
// `programs` become the executable's (dos::bundled_programs()), then the
// one argv[0] names runs, else the program itself.
int run(int argc, char** argv, dos::BundledPrograms programs);

}  // namespace bundle
