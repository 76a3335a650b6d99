// The tool's output: lines of CP437 bytes ending in CR LF, each written at
// once so that a conversion script's screen shows progress as it goes.
#pragma once

#include <cstdio>
#include <string_view>

namespace lha {

class Output {
 public:
  explicit Output(std::FILE* file) : file_(file) {}
  void line(std::string_view text);

 private:
  std::FILE* file_;
};

}  // namespace lha
