// LHA.EXE: extracts, lists and tests LZH archives on DOS paths.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/interruption.h"
#include "tools/lha/lha_exe.h"
#include "tools/lha/lha_main.h"

namespace lha {

int lha_exe_main(int argc, char** argv) {
  tools::hold_termination_signals();
  int code = 2;
  try {
    code = lha_main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    // Out of memory or another host failure: a clear line, never a crash.
    std::fprintf(stderr, "LHA: %s\r\n", error.what());
  }
  // A stop asked for while extracting ends the process now, its temporary
  // files gone.
  tools::release_termination_signals();
  return code;
}

}  // namespace lha
