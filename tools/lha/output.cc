#include "tools/lha/output.h"

namespace lha {

void Output::line(std::string_view text) {
  // A line over the line in progress goes alone: the console pads it to
  // the width of what it covers.
  if (held_ == 0 || progress_shown_) {
    console_.line(text);
    progress_shown_ = false;
    return;
  }
  if (!lines_held_.empty()) lines_held_ += "\r\n";
  lines_held_ += text;
}

void Output::progress(std::string_view text) {
  write_held();
  console_.show(text);
  progress_shown_ = true;
}

void Output::release() {
  if (held_ > 0 && --held_ == 0) write_held();
}

void Output::write_held() {
  if (lines_held_.empty()) return;
  console_.line(lines_held_);
  lines_held_.clear();
}

}  // namespace lha
