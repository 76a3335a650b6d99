// LHA.EXE's entry (in main.cc): what the executable runs when started under
// that name. Stop signals are held while it works (tools/interruption.h).
#pragma once

namespace lha {

int lha_exe_main(int argc, char** argv);

}  // namespace lha
