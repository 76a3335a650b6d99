// The two displays of the screen model: an ECMA-48 terminal drawn cell by
// cell, and a plain transcript for output that is not a terminal.
//
// Terminal: the terminal is cleared once at the start, then each refresh
// draws only the cells that differ from what was drawn last, and leaves the
// terminal cursor where the model's cursor is (a pending wrap, column 81,
// shows at column 80). Colours are SGR 30-37/90-97 on 40-47 with 5 for blink;
// with NO_COLOR set and non-empty no colour sequence is written at all. After
// a command the whole screen is drawn again, since keys echoed by the
// terminal while it ran may have marked it. The bell is byte 07h.
//
// Transcript: each row that scrolls off the top of the window becomes one
// UTF-8 line, trailing blanks trimmed; at the end the final screen's rows,
// trailing blanks trimmed and trailing empty rows left out. The bell is not
// written: it belongs to a terminal only.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"

namespace platform {
namespace {

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to show it; the run goes on
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string row_text(const Row& row) {
  std::size_t end = row.size();
  while (end > 0 && (row[end - 1].glyph == ' ' || row[end - 1].glyph == 0)) --end;
  std::string text;
  for (std::size_t i = 0; i < end; ++i) text += cp437_glyph(row[i].glyph);
  return text;
}

// VGA colour order (blue = 1, red = 4) to ANSI order (red = 1, blue = 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string sgr(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string s = "\x1b[0;";
  if (attribute & 0x80) s += "5;";
  s += std::to_string(foreground < 8 ? 30 + kAnsiColour[foreground]
                                     : 90 + kAnsiColour[foreground - 8]);
  s += ';';
  s += std::to_string(40 + kAnsiColour[background]);
  s += 'm';
  return s;
}

std::string cursor_to(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

class TerminalDisplay : public Display {
 public:
  TerminalDisplay(int fd, bool colour) : fd_(fd), colour_(colour) {
    write_all(fd_, "\x1b[0m\x1b[2J\x1b[H");
  }

  void refresh(const ScreenModel& screen) override {
    std::string out;
    int at_row = 0, at_column = 0;  // where the terminal cursor is after `out`
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) {
        const Cell& cell = screen.cell(r, c);
        Cell& shown = shown_[r - 1][c - 1];
        if (drawn_ && cell.glyph == shown.glyph && cell.attribute == shown.attribute) continue;
        if (r != at_row || c != at_column) out += cursor_to(r, c);
        if (colour_ && (!attribute_known_ || cell.attribute != attribute_)) {
          out += sgr(cell.attribute);
          attribute_ = cell.attribute;
          attribute_known_ = true;
        }
        out += cp437_glyph(cell.glyph);
        shown = cell;
        at_row = r;
        at_column = c + 1;
      }
    }
    drawn_ = true;
    const int row = screen.raw_cursor_row();
    const int column = std::min(screen.cursor_column(), kColumns);
    if (!out.empty() || row != cursor_row_ || column != cursor_column_) {
      out += cursor_to(row, column);
      cursor_row_ = row;
      cursor_column_ = column;
    }
    write_all(fd_, out);
  }

  void finish(const ScreenModel& screen) override {
    refresh(screen);
    write_all(fd_, "\x1b[0m");
  }

  void resume() override { drawn_ = false; }
  bool redirected() const override { return false; }
  void row_scrolled_off(const Row&) override {}
  void bell() override { write_all(fd_, "\a"); }

 private:
  int fd_;
  bool colour_;
  bool drawn_ = false;
  std::array<Row, kRows> shown_{};
  std::uint8_t attribute_ = 0;
  bool attribute_known_ = false;
  int cursor_row_ = 0;
  int cursor_column_ = 0;
};

class TranscriptDisplay : public Display {
 public:
  explicit TranscriptDisplay(int fd) : fd_(fd) {}

  void refresh(const ScreenModel&) override {}

  void finish(const ScreenModel& screen) override {
    int last = kRows;
    while (last > 0 && row_text(screen.row(last)).empty()) --last;
    std::string out;
    for (int r = 1; r <= last; ++r) out += row_text(screen.row(r)) + "\n";
    write_all(fd_, out);
  }

  bool redirected() const override { return true; }
  void row_scrolled_off(const Row& row) override { write_all(fd_, row_text(row) + "\n"); }
  void bell() override {}

 private:
  int fd_;
};

class NullDisplay : public Display {
 public:
  void refresh(const ScreenModel&) override {}
  void finish(const ScreenModel&) override {}
  bool redirected() const override { return false; }
  void row_scrolled_off(const Row&) override {}
  void bell() override {}
};

bool is_terminal(int fd) {
  if (!::isatty(fd)) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

}  // namespace

std::unique_ptr<Display> make_display(int fd) {
  if (!is_terminal(fd)) return std::make_unique<TranscriptDisplay>(fd);
  const char* no_colour = std::getenv("NO_COLOR");
  const bool colour = no_colour == nullptr || *no_colour == '\0';
  return std::make_unique<TerminalDisplay>(fd, colour);
}

std::unique_ptr<Display> make_null_display() { return std::make_unique<NullDisplay>(); }

}  // namespace platform
