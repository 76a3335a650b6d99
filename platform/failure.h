// A failure of the program's own file, text or console operations. It is
// thrown where it happens and caught by the entry point, which shows the
// error report and ends the run.
#pragma once

#include <string>
#include <string_view>

#include "dos/error.h"

namespace platform {

struct ProgramFailure {
  std::string message;  // "Illegal function call", "File not found", ...
};

[[noreturn]] void fail(std::string_view message);
[[noreturn]] void fail(dos::Error error);

}  // namespace platform
