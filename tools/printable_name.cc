/*
 * Masks control bytes one for one, so length stays; host names become code page 437 glyphs first.
 */
#include "tools/printable_name.h"

#include "dos/code_page.h"

namespace tools {

std::string printable_name(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) {
    // Where char is signed, 0x82 would compare below 0x20 and be masked too.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return out;
}

std::string printable_host_name(std::string_view name) { return printable_name(dos::cp437_glyphs(name)); }

}  // namespace tools
