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
  // What lies behind it, for the line after the screen: the host file or
  // folder (or the call) it concerns, and the system's reason. Either may
  // be empty.
  std::string place;
  std::string reason;
};

[[noreturn]] void fail(std::string_view message);
[[noreturn]] void fail(dos::Error error);
// With the place and the reason: strerror of the errno.
[[noreturn]] void fail(std::string_view message, std::string place, int error_number);
[[noreturn]] void fail(std::string_view message, std::string place, std::string reason);
// The DOS name of the host failure's errno, with its place and reason.
[[noreturn]] void fail(const dos::HostFailure& failure);
// `error` at `place`: the errno of the host call is taken when it is the
// one behind `error` (it may have been overwritten since), else the errno
// most like it.
[[noreturn]] void fail_at(dos::Error error, std::string place, int error_number);

// "PLACE: REASON" (or the one that is known), for the line after the
// screen; empty when the failure knows neither.
std::string failure_cause(const ProgramFailure& failure);

}  // namespace platform
