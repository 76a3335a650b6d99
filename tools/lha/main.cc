// LHA.EXE: extracts, lists and tests LZH archives on DOS paths.
#include <string>
#include <vector>

#include "tools/lha/lha_main.h"

int main(int argc, char** argv) {
  return lha::lha_main(std::vector<std::string>(argv + 1, argv + argc));
}
