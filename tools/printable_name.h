// How both tools print a name taken from an archive or a folder: every
// control byte becomes "?", so a name can never steer the terminal.
#pragma once

#include <string>
#include <string_view>

namespace tools {

std::string printable_name(std::string_view bytes);

}  // namespace tools
