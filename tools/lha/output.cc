/*
 * Writes text by its length, so NUL bytes pass through too.
 */
#include "tools/lha/output.h"

namespace lha {

void Output::line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fwrite("\r\n", 1, 2, file_);
  std::fflush(file_);
}

}  // namespace lha
