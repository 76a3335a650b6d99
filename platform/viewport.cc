#include "platform/viewport.h"

#include <algorithm>

#include "platform/screen.h"

namespace platform {

Viewport fit_screen(TerminalSize size, int cursor_row, int previous_first_row) {
  if (size.rows >= kRows && size.columns >= kColumns) return Viewport{};
  Viewport fit;
  fit.rows = std::min(kRows, size.rows - 1);
  fit.columns = std::min(kColumns, size.columns);
  fit.notice_row = fit.rows + 1;
  if (fit.rows > 0) {
    const int first = std::clamp(previous_first_row, cursor_row - fit.rows + 1, cursor_row);
    fit.first_row = std::clamp(first, 1, kRows - fit.rows + 1);
  }
  return fit;
}

std::string size_notice(TerminalSize size) {
  return "\x90" "cran de 80x25 requis: ce terminal fait " + std::to_string(size.columns) +
         "x" + std::to_string(size.rows);
}

}  // namespace platform
