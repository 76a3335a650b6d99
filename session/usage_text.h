// What "vornale --help" prints on standard output for a Linux user: the
// syntax, the options, the settings and the exit codes, in one text.
#pragma once

#include <string_view>

namespace vornale {

std::string_view usage_text();

}  // namespace vornale
