// LHA.EXE from its arguments to its exit code: DOS paths resolved through
// the DOS view, the archive opened, the destination made when missing, and
// the command run. Exit codes: 0 all entries whole and checked, 1 failed or
// refused entries, 2 usage error, missing or damaged archive.
#pragma once

#include <string>
#include <vector>

namespace lha {

int lha_main(const std::vector<std::string>& args);

}  // namespace lha
