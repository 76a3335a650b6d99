// LHA.EXE: extracts, lists and tests LZH archives on DOS paths.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/lha/lha_main.h"

int main(int argc, char** argv) {
  try {
    return lha::lha_main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    // Out of memory or another host failure: a clear line, never a crash.
    std::fprintf(stderr, "LHA: %s\r\n", error.what());
    return 2;
  }
}
