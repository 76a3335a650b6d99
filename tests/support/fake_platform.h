// For the program's tests: a Platform over a temporary drive C, with a
// console that draws nothing (unless given a display), a runner that only
// records the lines it is given, and a clock the test sets.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/view.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace vornale::fakes {

class RecordingRunner : public platform::CommandRunner {
 public:
  void run(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

class SetClock : public platform::Clock {
 public:
  float seconds_since_midnight() override { return now; }
  float now = 0;
};

class FakePlatform {
 public:
  // Keys from a scripted keyboard (`keys`, then the end of input).
  explicit FakePlatform(std::string keys = "");
  explicit FakePlatform(std::unique_ptr<platform::Keyboard> keyboard,
                        std::unique_ptr<platform::Display> display = platform::make_null_display());

  platform::Console& console() { return console_; }
  platform::ScreenModel& screen() { return console_.screen(); }
  platform::Platform& get() { return platform_; }
  const std::filesystem::path& drive_root() const { return dir_.path(); }

  RecordingRunner commands;
  SetClock clock;

 private:
  test_support::TempDir dir_;
  dos::View view_;
  platform::Console console_;
  platform::ProgramFiles files_;
  platform::Platform platform_;
};

// `length` cells of `row` from `column`, as UTF-8 glyphs.
std::string screen_text(const platform::ScreenModel& screen, int row, int column, int length);
// The whole row as UTF-8, trailing blanks trimmed.
std::string screen_line(const platform::ScreenModel& screen, int row);
// The number of characters of a UTF-8 text.
int utf8_length(std::string_view text);

}  // namespace vornale::fakes
