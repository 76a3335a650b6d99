#include "tests/support/fake_platform.h"

#include "tests/support/drive_view.h"

namespace vornale::fakes {


FakePlatform::FakePlatform(std::string keys)
    : FakePlatform(platform::make_scripted_keyboard(std::move(keys))) {}

FakePlatform::FakePlatform(std::unique_ptr<platform::Keyboard> keyboard,
                           std::unique_ptr<platform::Display> display)
    : view_(test_support::drive_view(dir_.path())),
      console_(std::move(display), std::move(keyboard)),
      files_(view_),
      platform_{console_, files_, commands, clock, view_} {}

std::string screen_text(const platform::ScreenModel& screen, int row, int column, int length) {
  std::string text;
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
    if ((c & 0xC0) != 0x80) ++length;
  }
  return length;
}

}  // namespace vornale::fakes
