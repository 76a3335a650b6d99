#include "platform/screen.h"

#include <string>

#include "platform/failure.h"

namespace platform {
namespace {

constexpr int kPendingWrap = kColumns + 1;

void require(bool condition) {
  if (!condition) fail("Illegal function call", "the screen", "a colour, row, column or window out of range");
}

}  // namespace

ScreenModel::ScreenModel() = default;

std::uint8_t ScreenModel::attribute() const {
  // Foregrounds 16-31 are 0-15 blinking: the blink bit is bit 7.
  const int blink = foreground_ >= 16 ? 0x80 : 0;
  return static_cast<std::uint8_t>(blink | (background_ << 4) | (foreground_ & 0x0F));
}

void ScreenModel::set_colour(std::optional<int> foreground, std::optional<int> background) {
  if (foreground) require(*foreground >= 0 && *foreground <= 31);
  if (background) require(*background >= 0 && *background <= 7);
  if (foreground) foreground_ = *foreground;
  if (background) background_ = *background;
}

void ScreenModel::locate(std::optional<int> row, std::optional<int> column) {
  if (row) require((*row >= top_ && *row <= bottom_) || *row == kRows);
  if (column) require(*column >= 1 && *column <= kColumns);
  if (row) row_ = *row;
  if (column) column_ = *column;
}

void ScreenModel::set_text_window(int top, int bottom) {
  require(top >= 1 && top <= bottom && bottom <= kRows);
  top_ = top;
  bottom_ = bottom;
  row_ = top;
  column_ = 1;
}

void ScreenModel::reset_text_window() { set_text_window(1, kRows); }

void ScreenModel::clear_window() {
  const Cell blank{' ', attribute()};
  for (int r = top_; r <= bottom_; ++r) cells_[r - 1].fill(blank);
  cells_[kRows - 1].fill(blank);
  row_ = top_;
  column_ = 1;
}

int ScreenModel::cursor_row() const {
  if (column_ != kPendingWrap) return row_;
  return row_ >= bottom_ ? bottom_ : row_ + 1;
}

void ScreenModel::print_text(std::string_view text) {
  if (text.empty()) return;
  // A text that does not fit on what is left of the row starts on the next.
  const int columns_left = kPendingWrap - column_;
  if (static_cast<int>(text.size()) > columns_left && column_ != 1) line_break();
  for (char c : text) put_glyph(static_cast<std::uint8_t>(c));
}

void ScreenModel::print_line(std::string_view text) {
  print_text(text);
  line_break();
}

void ScreenModel::print_number(int value) {
  // Sign place, digits, one space. Values outside 16 bits are shown as they
  // are rather than wrapped, so a count is never shown wrong.
  const long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
  std::string text = value < 0 ? "-" : " ";
  text += std::to_string(magnitude);
  text += ' ';
  print_text(text);
}

void ScreenModel::line_break() {
  // Below the window (row 25 outside it) or on its bottom row: scroll.
  if (row_ >= bottom_) {
    scroll_window();
    row_ = bottom_;
  } else {
    ++row_;
  }
  column_ = 1;
}

void ScreenModel::beep() {
  if (observer_) observer_->bell();
}

void ScreenModel::put_glyph(std::uint8_t glyph) {
  if (column_ == kPendingWrap) line_break();
  cells_[row_ - 1][column_ - 1] = Cell{glyph, attribute()};
  ++column_;
}

void ScreenModel::scroll_window() {
  if (observer_) observer_->row_scrolled_off(cells_[top_ - 1], top_, bottom_);
  for (int r = top_; r < bottom_; ++r) cells_[r - 1] = cells_[r];
  cells_[bottom_ - 1].fill(Cell{' ', attribute()});
}

void ScreenModel::write_output(std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (byte) {
      case '\r':
        column_ = 1;
        break;
      case '\n': {
        // Down one row, same column, scrolling as a line break does.
        const int column = column_;
        line_break();
        column_ = column;
        break;
      }
      case '\b':
        if (column_ > 1) --column_;
        break;
      case '\a':
        beep();
        break;
      case '\t':
        do {
          put_glyph(' ');
        } while ((column_ - 1) % 8 != 0);
        break;
      default:
        put_glyph(byte);
    }
  }
}

void ScreenModel::after_command() {
  if (row_ > bottom_) line_break();
}

}  // namespace platform
