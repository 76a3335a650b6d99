/*
 * Writes finished lines to a stdio stream and, where the output is live, keeps one unfinished line
 * that later calls overwrite from its start. The width in shown_ links the calls: show() records
 * it, and line() and clear() cover that width and reset it. On output that is not live it stays 0,
 * so line() writes plain text.
 */
#include "tools/live_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tools {

bool output_is_live(int fd) {
  if (::isatty(fd) == 1) return true;
  const char* value = std::getenv(kLiveOutputVariable);
  if (value == nullptr || std::string_view(value) != "1") return false;
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

void LiveLine::line(std::string_view text) {
  if (shown_ == 0) {
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fwrite("\r\n", 1, 2, file_);
    std::fflush(file_);
    return;
  }
  std::fputc('\r', file_);
  pad_and_flush(text, "\r\n");
  shown_ = 0;
}

void LiveLine::show(std::string_view text) {
  if (!live()) return;
  std::fputc('\r', file_);
  pad_and_flush(text, "");
  // Set after the padding, which needs the old width: 20 columns over 29 take 9 blanks.
  shown_ = text.size();
}

void LiveLine::clear() {
  if (shown_ == 0) return;
  std::fputc('\r', file_);
  pad_and_flush("", "\r");
  shown_ = 0;
}

bool LiveLine::live() {
  if (!live_) live_ = output_is_live(::fileno(file_));
  return *live_;
}

// `text`, then blanks over what is left of the line in progress, then `end`.
void LiveLine::pad_and_flush(std::string_view text, const char* end) {
  std::fwrite(text.data(), 1, text.size(), file_);
  if (text.size() < shown_) std::fwrite(std::string(shown_ - text.size(), ' ').data(), 1, shown_ - text.size(), file_);
  std::fputs(end, file_);
  std::fflush(file_);
}

}  // namespace tools
