// The in-memory 80x25 colour text screen: cells of a CP437 byte and a VGA
// attribute (blink<<7 | background<<4 | foreground), the cursor with its
// pending-wrap column 81, the current colours and the text window. It is the
// only truth about what is shown; displays draw it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

constexpr int kRows = 25;
constexpr int kColumns = 80;

struct Cell {
  std::uint8_t glyph = ' ';
  std::uint8_t attribute = 0x07;
};

using Row = std::array<Cell, kColumns>;

// Told about what the cells alone do not show.
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  // The window (rows top to bottom) scrolled: `row`, its top row, left it
  // and the rows below it moved up one.
  virtual void row_scrolled_off(const Row& row, int top, int bottom) = 0;
  virtual void bell() = 0;
};

class ScreenModel {
 public:
  ScreenModel();

  void set_observer(ScreenObserver* observer) { observer_ = observer; }

  // Out-of-range values throw ProgramFailure("Illegal function call").
  // fg 0-31 (16-31 blinking), bg 0-7; an omitted value keeps its own.
  void set_colour(std::optional<int> foreground, std::optional<int> background = std::nullopt);
  // A row inside the window or 25; a column 1-80, which ends a pending wrap.
  void locate(std::optional<int> row, std::optional<int> column = std::nullopt);
  void set_text_window(int top, int bottom);  // cursor to (top, 1)
  void reset_text_window();                   // rows 1-25, cursor to (1, 1)
  void clear_window();                        // window rows and row 25; cursor to (top, 1)

  int cursor_row() const;        // with a wrap pending, the row the next character takes
  int cursor_column() const { return column_; }  // 1-81
  int raw_cursor_row() const { return row_; }   // the row the cursor stands on
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  int window_top() const { return top_; }
  int window_bottom() const { return bottom_; }

  void print_text(std::string_view text);
  void print_line(std::string_view text);
  // Sign place, digits, one space: " 5 ", "-5 ". Meant for 16-bit values;
  // a larger one is shown as it is, never wrapped.
  void print_number(int value);
  void line_break();
  void beep();

  // Bytes a command wrote: CR, LF, BS, BEL and TAB act as a teletype's; every
  // other byte is a glyph written with the pending-wrap rule.
  void write_output(std::string_view bytes);
  // After a command: a line break when the cursor is below the window.
  void after_command();

  const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  const Row& row(int row) const { return cells_[row - 1]; }

 private:
  std::uint8_t attribute() const;
  void put_glyph(std::uint8_t glyph);
  void scroll_window();

  std::array<Row, kRows> cells_;
  int row_ = 1;
  int column_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  int top_ = 1;
  int bottom_ = 24;
  ScreenObserver* observer_ = nullptr;
};

}  // namespace platform
