// The texts of the three help pages: per line, the pieces written one after
// another, each in its colours and, where given, from its column.
#pragma once

#include <string_view>
#include <vector>

namespace vornale {

struct HelpPiece {
  int column;           // 0: written where the cursor stands
  int foreground;
  int background;       // -1: the background is left as it is
  std::string_view text;  // UTF-8; shown as CP437
};

// An empty line has no pieces.
using HelpLine = std::vector<HelpPiece>;

constexpr int kHelpPageCount = 3;
constexpr int kHelpPageLines = 20;

// Page 1 to 3, each exactly kHelpPageLines lines.
const std::vector<HelpLine>& help_page(int number);

}  // namespace vornale
