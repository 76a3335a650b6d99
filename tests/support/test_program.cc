/*
 * Sets up the same kind of temporary drive and platform as FakePlatform, but with no scripted keys
 * and a clock that stands still. The working folder is changed for the object's lifetime and put
 * back by the destructor.
 */
#include "tests/support/test_program.h"

#include "tests/support/drive_view.h"

namespace test_support {

TestProgram::TestProgram()
    : previous_cwd_(std::filesystem::current_path()),
      console_(std::make_unique<RecordingDisplay>(&bells_), platform::make_scripted_keyboard("")) {
  std::filesystem::current_path(dir_.path());
  view_ = std::make_unique<dos::View>(drive_view(dir_.path()));
  files_ = std::make_unique<platform::ProgramFiles>(*view_);
  interpreter_ = std::make_unique<FakeInterpreter>(*view_);
  platform_ = std::make_unique<platform::Platform>(
      platform::Platform{console_, *files_, *interpreter_, clock_, *view_});
}

TestProgram::~TestProgram() {
  // Open files are closed first, while their folder is still there.
  files_->close_all();
  std::error_code ignored;
  std::filesystem::current_path(previous_cwd_, ignored);
}

std::string TestProgram::row_text(int row) const {
  std::string text;
  for (const platform::Cell& cell : console_.screen().row(row)) text += char(cell.glyph);
  return text;
}

}  // namespace test_support
