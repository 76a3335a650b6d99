// How far one long piece of work is (an entry being extracted or packed),
// in bytes done of its total. Looking at the clock costs little but not
// nothing, so the meter looks once every so many bytes only; work that ends
// within the delay never asks for anything to be shown.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

using ProgressClock = std::chrono::steady_clock;

struct ProgressSettings {
  // Work that ends sooner than this shows no progress at all.
  std::chrono::milliseconds delay{500};
  // Bytes between two looks at the clock.
  std::uint64_t check_every = std::uint64_t{1} << 20;
  ProgressClock::time_point (*now)() = &ProgressClock::now;
};

// The tools' settings: the delay may be given in milliseconds in
// VORNALE_PROGRESS_AFTER_MS (0 shows progress at the first look). Read once.
const ProgressSettings& progress_settings();

class ProgressMeter {
 public:
  ProgressMeter() : ProgressMeter(progress_settings()) {}
  explicit ProgressMeter(const ProgressSettings& settings)
      : settings_(&settings), next_look_(settings.check_every) {}

  // `done` bytes of `total` so far. True when a new percentage is due:
  // the delay has passed since the first look and the percentage changed
  // since the last one shown; percent() then says it.
  bool reach(std::uint64_t done, std::uint64_t total);
  // The same with `bytes` more done.
  bool advance(std::uint64_t bytes, std::uint64_t total) { return reach(done_ + bytes, total); }
  int percent() const { return shown_percent_; }

 private:
  const ProgressSettings* settings_;
  std::uint64_t done_ = 0;
  std::uint64_t next_look_;
  // The first look: the delay counts from there (one check_every late at
  // most, which keeps work shorter than check_every away from the clock).
  std::optional<ProgressClock::time_point> first_look_;
  int shown_percent_ = -1;
};

// The widest line in progress: one column short of the screen's 80, so that
// it never wraps and a carriage return brings it back to its start.
constexpr std::size_t kProgressWidth = 79;

// "PREFIX" + "SUFFIX" + "42%", the prefix (the part holding the name) cut so
// that the whole fits in kProgressWidth.
std::string progress_text(std::string_view prefix, std::string_view suffix, int percent);

}  // namespace tools
