/*
 * Turns a screen into text: 25 lines of glyphs, 25 lines of attributes at two hex digits a cell,
 * then the cursor.
 */
#include <string>

#include "platform/console.h"

namespace platform {

std::string screen_dump(const ScreenModel& screen) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    for (const Cell& cell : screen.row(r)) out += cp437_glyph(cell.glyph);
    out += '\n';
  }
  for (int r = 1; r <= kRows; ++r) {
    for (const Cell& cell : screen.row(r)) {
      out += kHex[cell.attribute >> 4];
      out += kHex[cell.attribute & 0x0F];
    }
    out += '\n';
  }
  // The raw position: a pending wrap shows as column 81.
  out += "CURSOR " + std::to_string(screen.raw_cursor_row()) + " " +
         std::to_string(screen.cursor_column()) + "\n";
  return out;
}

}  // namespace platform
