/*
 * Builds a complete platform over a temporary folder and offers helpers that turn screen cells
 * into text. The constructor remembers the working folder, moves into the temporary one, then
 * builds each part after those it is made from, with the Platform last. The destructor moves back
 * before the temporary folder is removed.
 */
#include "tests/support/fake_platform.h"

#include "tests/support/drive_view.h"

namespace test_support {
namespace {

// Draws nothing; counts the bells.
class RecordingDisplay : public platform::Display {
 public:
  explicit RecordingDisplay(int* bells) : bells_(bells) {}
  void refresh(const platform::ScreenModel&) override {}
  void finish(const platform::ScreenModel&) override {}
  // Reports a display that is not redirected, unlike the class of the same name in test_program.h.
  bool redirected() const override { return false; }
  void row_scrolled_off(const platform::Row&, int, int) override {}
  void bell() override { ++*bells_; }

 private:
  int* bells_;
};

}  // namespace

FakePlatform::FakePlatform(std::string keys)
    : FakePlatform(platform::make_scripted_keyboard(std::move(keys))) {}

FakePlatform::FakePlatform(std::unique_ptr<platform::Keyboard> keyboard,
                           std::unique_ptr<platform::Display> display)
    : previous_cwd_(std::filesystem::current_path()) {
  // The display keeps a pointer to bells_, which is declared before console_ and so outlives it.
  if (!display) display = std::make_unique<RecordingDisplay>(&bells_);
  console_ = std::make_unique<platform::Console>(std::move(display), std::move(keyboard));
  std::filesystem::current_path(dir_.path());
  view_ = std::make_unique<dos::View>(drive_view(dir_.path()));
  files_ = std::make_unique<platform::ProgramFiles>(*view_);
  interpreter_ = std::make_unique<FakeInterpreter>(*view_);
  platform_ = std::make_unique<platform::Platform>(
      platform::Platform{*console_, *files_, *interpreter_, clock, *view_});
}

FakePlatform::~FakePlatform() {
  files_->close_all();
  std::error_code ignored;
  // The error_code form is used because an exception leaving a destructor would end the test
  // process.
  std::filesystem::current_path(previous_cwd_, ignored);
}

std::string FakePlatform::row_text(int row) const {
  std::string text;
  for (const platform::Cell& cell : console_->screen().row(row)) text += char(cell.glyph);
  return text;
}

std::string screen_text(const platform::ScreenModel& screen, int row, int column, int length) {
  std::string text;
  // Columns count from 1 and the range is cut at the right edge: ten cells from kColumns - 2 give
  // three glyphs.
  for (int c = column; c < column + length && c <= platform::kColumns; ++c) {
    text += platform::cp437_glyph(screen.cell(row, c).glyph);
  }
  return text;
}

std::string screen_line(const platform::ScreenModel& screen, int row) {
  std::string text = screen_text(screen, row, 1, platform::kColumns);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int utf8_length(std::string_view text) {
  int length = 0;
  for (unsigned char c : text) {
    // Bytes of the form 10xxxxxx continue a character and are not counted: C3 A9 counts once, for
    // C3.
    if ((c & 0xC0) != 0x80) ++length;
  }
  return length;
}

}  // namespace test_support
