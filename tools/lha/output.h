// The tool's output: lines of CP437 bytes ending in CR LF, each written at
// once so that a conversion script's screen shows progress as it goes, and
// on a watched console the line of an entry in progress (tools/live_line.h).
#pragma once

#include <cstdio>
#include <string_view>

#include "tools/live_line.h"

namespace lha {

class Output {
 public:
  explicit Output(std::FILE* file) : console_(file) {}
  void line(std::string_view text);
  // The line of the entry in progress, redrawn in place; line() ends it.
  void progress(std::string_view text);

 private:
  tools::LiveLine console_;
};

}  // namespace lha
