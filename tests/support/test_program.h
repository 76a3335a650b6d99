// The program's platform over a temporary drive C, for unit tests: a real
// dos::View and ProgramFiles on a fresh folder, a console that draws
// nothing, a fixed clock and the fake interpreter.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/fake_interpreter.h"
#include "dos/view.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace test_support {

class FixedClock : public platform::Clock {
 public:
  float seconds_since_midnight() override { return 3600.5f; }
};

// Draws nothing; counts the bells.
class RecordingDisplay : public platform::Display {
 public:
  explicit RecordingDisplay(int* bells) : bells_(bells) {}
  void refresh(const platform::ScreenModel&) override {}
  void finish(const platform::ScreenModel&) override {}
  bool redirected() const override { return true; }
  void row_scrolled_off(const platform::Row&, int, int) override {}
  void bell() override { ++*bells_; }

 private:
  int* bells_;
};

class TestProgram {
 public:
  // Drive C is a fresh temporary folder, which is also the working folder.
  TestProgram();
  ~TestProgram();

  const std::filesystem::path& root() const { return dir_.path(); }
  platform::Platform& platform() { return *platform_; }
  platform::Console& console() { return console_; }
  dos::View& view() { return *view_; }
  FakeInterpreter& interpreter() { return *interpreter_; }

  int bells() const { return bells_; }

  // The text of a screen row (CP437 bytes), trailing blanks kept.
  std::string row_text(int row) const;

 private:
  std::filesystem::path previous_cwd_;
  int bells_ = 0;
  TempDir dir_;
  std::unique_ptr<dos::View> view_;
  std::unique_ptr<platform::ProgramFiles> files_;
  platform::Console console_;
  std::unique_ptr<FakeInterpreter> interpreter_;
  FixedClock clock_;
  std::unique_ptr<platform::Platform> platform_;
};

}  // namespace test_support
