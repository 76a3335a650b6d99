// CP437 bytes from the UTF-8 text of their glyphs (keys typed on a UTF-8
// terminal become the bytes the program compares).
#pragma once

#include <optional>
#include <string_view>

namespace platform {

// The byte whose glyph is exactly `utf8` (one character), or none.
std::optional<unsigned char> cp437_byte(std::string_view utf8);

}  // namespace platform
