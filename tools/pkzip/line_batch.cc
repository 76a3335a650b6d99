/*
 * Joins lines into one write, counting them apart from the text, since a held empty line leaves no
 * text yet must go out.
 */
#include "tools/pkzip/line_batch.h"

namespace pkzip {

void LineBatch::add(std::string_view line) {
  const Clock::time_point now = now_();
  if (held_lines_ == 0) {
    first_held_ = now;
  } else {
    held_ += "\r\n";
  }
  held_ += line;
  ++held_lines_;
  if (now - first_held_ >= most_held_) flush();
}

void LineBatch::flush() {
  if (held_lines_ == 0) return;
  const std::string lines = std::move(held_);
  held_.clear();
  held_lines_ = 0;
  write_(lines);
}

}  // namespace pkzip
