// The screens' texts are written in the source as UTF-8 literals and shown
// as code page 437 bytes; this turns the one into the other.
#pragma once

#include <string>
#include <string_view>

namespace vornale {

// ASCII stays as it is; the French letters and block glyphs the screens use
// become their CP437 bytes ("é" 0x82, "█" 0xDB, ...). A character code page
// 437 lacks becomes "?".
std::string cp437(std::string_view utf8);

}  // namespace vornale
