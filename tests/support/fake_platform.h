// The program's platform for its unit tests: a real dos::View and
// ProgramFiles over a fresh temporary drive C (also the working folder while
// the object lives), a console that draws nothing and counts the bells
// (unless given a display), the fake interpreter and a clock the test sets.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "dos/view.h"
#include "platform/platform.h"
#include "tests/support/fake_interpreter.h"
#include "tests/support/test_support.h"

namespace test_support {

class SetClock : public platform::Clock {
 public:
  float seconds_since_midnight() override { return now; }
  float now = 0;
};

class FakePlatform {
 public:
  // Keys from a scripted keyboard (`keys`, then the end of input).
  explicit FakePlatform(std::string keys = "");
  // `display` null: one that draws nothing and counts the bells.
  explicit FakePlatform(std::unique_ptr<platform::Keyboard> keyboard,
                        std::unique_ptr<platform::Display> display = nullptr);
  ~FakePlatform();

  const std::filesystem::path& root() const { return dir_.path(); }
  platform::Platform& platform() { return *platform_; }
  platform::Console& console() { return *console_; }
  platform::ScreenModel& screen() { return console_->screen(); }
  dos::View& view() { return *view_; }
  FakeInterpreter& interpreter() { return *interpreter_; }

  int bells() const { return bells_; }

  // The text of a screen row (CP437 bytes), trailing blanks kept.
  std::string row_text(int row) const;

  SetClock clock;

 private:
  std::filesystem::path previous_cwd_;
  int bells_ = 0;
  TempDir dir_;
  std::unique_ptr<dos::View> view_;
  std::unique_ptr<platform::ProgramFiles> files_;
  std::unique_ptr<platform::Console> console_;
  std::unique_ptr<FakeInterpreter> interpreter_;
  std::unique_ptr<platform::Platform> platform_;
};

// `length` cells of `row` from `column`, as UTF-8 glyphs.
std::string screen_text(const platform::ScreenModel& screen, int row, int column, int length);
// The whole row as UTF-8, trailing blanks trimmed.
std::string screen_line(const platform::ScreenModel& screen, int row);
// The number of characters of a UTF-8 text.
int utf8_length(std::string_view text);

}  // namespace test_support
