/*
 * Thins a stream of byte counts down to the few moments worth printing: reach() filters by bytes
 * done, then by elapsed time, then by a changed percentage, and progress_text() builds the line.
 */
#include "tools/progress.h"

#include <algorithm>
#include <cstdlib>

namespace tools {

const ProgressSettings& progress_settings() {
  static const ProgressSettings settings = [] {
    ProgressSettings read;
    const char* value = std::getenv("VORNALE_PROGRESS_AFTER_MS");
    if (value != nullptr && *value != '\0') {
      char* end = nullptr;
      const long milliseconds = std::strtol(value, &end, 10);
      // Trailing characters, as in "5s", or a negative number leave the default delay in place.
      if (*end == '\0' && milliseconds >= 0) read.delay = std::chrono::milliseconds(milliseconds);
    }
    return read;
  }();
  return settings;
}

bool ProgressMeter::reach(std::uint64_t done, std::uint64_t total) {
  done_ = done;
  if (done_ < next_look_ || total == 0) return false;
  // Counted from done_, not from the old mark, so a big step costs one look: with check_every 100,
  // reaching 1000 sets 1100.
  next_look_ = done_ + std::max<std::uint64_t>(1, settings_->check_every);
  const ProgressClock::time_point now = settings_->now();
  if (!first_look_) first_look_ = now;
  if (now - *first_look_ < settings_->delay) return false;
  const int percent = static_cast<int>(std::min<std::uint64_t>(done_, total) * 100 / total);
  if (percent == shown_percent_) return false;
  shown_percent_ = percent;
  return true;
}

std::string progress_text(std::string_view prefix, std::string_view suffix, int percent) {
  const std::string tail = std::string(suffix) + std::to_string(percent) + "%";
  // The tail is never cut: " ... 100%" takes 9 columns and leaves the prefix 70.
  const std::size_t room = kProgressWidth > tail.size() ? kProgressWidth - tail.size() : 0;
  return std::string(prefix.substr(0, room)) + tail;
}

}  // namespace tools
