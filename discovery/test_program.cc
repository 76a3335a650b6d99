/*
 * Builds a test's surroundings on a temporary directory: it becomes both the current directory and
 * drive C, and the files, interpreter and platform are then built on one view of it.
 */
#include "discovery/test_program.h"

#include <stdexcept>

namespace test_support {

TestProgram::TestProgram()
    : previous_cwd_(std::filesystem::current_path()),
      console_(std::make_unique<RecordingDisplay>(&bells_), platform::make_scripted_keyboard("")) {
  std::filesystem::current_path(dir_.path());
  std::string problem;
  auto drives = dos::DriveMap::parse("C=" + dir_.path().string(), problem);
  if (!drives) throw std::runtime_error("drive map: " + problem);
  auto view = dos::View::create(*drives, dir_.path());
  if (!view.ok()) throw std::runtime_error("no view of the temporary drive");
  view_ = std::make_unique<dos::View>(std::move(view.value));
  files_ = std::make_unique<platform::ProgramFiles>(*view_);
  interpreter_ = std::make_unique<FakeInterpreter>(*view_);
  platform_ = std::make_unique<platform::Platform>(
      platform::Platform{console_, *files_, *interpreter_, clock_, *view_});
}

TestProgram::~TestProgram() {
  // Open files are closed while the temporary directory is still current.
  files_->close_all();
  std::error_code ignored;
  // The error_code overload keeps a failed change from throwing out of the destructor, which would
  // end the process.
  std::filesystem::current_path(previous_cwd_, ignored);
}

std::string TestProgram::row_text(int row) const {
  std::string text;
  for (const platform::Cell& cell : console_.screen().row(row)) text += char(cell.glyph);
  return text;
}

}  // namespace test_support
