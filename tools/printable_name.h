// How both tools print a name taken from an archive or a folder: every
// control byte becomes "?", so a name can never steer the terminal.
#pragma once

#include <string>
#include <string_view>

namespace tools {

std::string printable_name(std::string_view bytes);

// A host name (UTF-8) as the tools' lines show it, in code page 437 glyphs:
// "?" for a character code page 437 lacks. A name that is not UTF-8 is shown
// as its bytes, taken as code page 437.
std::string printable_host_name(std::string_view name);

}  // namespace tools
