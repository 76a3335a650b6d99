// The tool's output: lines of CP437 bytes ending in CR LF, written at once
// so that a conversion script's screen shows progress entry by entry.
#pragma once

#include <cstdio>
#include <string_view>

namespace lha {

class Output {
 public:
  explicit Output(std::FILE* file) : file_(file) {}
  void line(std::string_view text);
  // A line's start, finished later by end_line (for "Extracting X ... ok").
  void begin_line(std::string_view text);
  void end_line(std::string_view text);

 private:
  std::FILE* file_;
};

}  // namespace lha
