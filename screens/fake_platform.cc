/*
 * Builds a platform for tests on a temporary folder mapped as drive C, with a scripted or supplied
 * keyboard and a display that is a null one, and turns screen cells back into UTF-8 text for
 * comparison.
 */
#include "screens/fake_platform.h"

#include <stdexcept>

namespace vornale::fakes {

namespace {

// Throws when the drive or view cannot be made, so a broken setup stops the test at construction.
dos::View view_of(const std::filesystem::path& root) {
  std::string problem;
  std::optional<dos::DriveMap> drives = dos::DriveMap::parse("C=" + root.string(), problem);
  if (!drives) throw std::runtime_error(problem);
  dos::Result<dos::View> view = dos::View::create(*drives, root);
  if (!view.ok()) throw std::runtime_error("no view of the test drive");
  return view.value;
}

}  // namespace

FakePlatform::FakePlatform(std::string keys)
    : FakePlatform(platform::make_scripted_keyboard(std::move(keys))) {}

FakePlatform::FakePlatform(std::unique_ptr<platform::Keyboard> keyboard)
    : view_(view_of(dir_.path())),
      console_(platform::make_null_display(), std::move(keyboard)),
      files_(view_),
      platform_{console_, files_, commands, clock, view_} {}

std::string screen_text(const platform::ScreenModel& screen, int row, int column, int length) {
  std::string text;
  // Cells past the last column are left out, so the text can be shorter than `length`.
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
    // Continuation bytes have the form 10xxxxxx and are not counted: "é" is two bytes but adds 1.
    if ((c & 0xC0) != 0x80) ++length;
  }
  return length;
}

}  // namespace vornale::fakes
