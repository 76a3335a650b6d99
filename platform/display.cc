// The two displays of the screen model: an ECMA-48 terminal drawn cell by
// cell, and a plain transcript for output that is not a terminal.
//
// Terminal: the terminal is cleared once at the start, then each refresh
// draws only what differs from what was drawn last (on each row, the run
// from its first changed cell to its last), and leaves the
// terminal cursor where the model's cursor is (a pending wrap, column 81,
// shows at column 80). A terminal smaller than 80x25 gets the window of
// rows that fits it and a notice row (viewport.h), so no row ever lands on
// another; its size is asked at the start and after each SIGWINCH, and a
// new size is drawn afresh once. Colours are SGR 30-37/90-97 on 40-47 with 5 for blink;
// with NO_COLOR set and non-empty no colour sequence is written at all. After
// a command the whole screen is drawn again, since keys echoed by the
// terminal while it ran may have marked it. The bell is byte 07h.
//
// A reader that goes away (a pipe into "head") makes writes fail instead of
// ending the run: SIGPIPE gets a handler that does nothing. It is not
// ignored, because an ignored signal would be inherited by the commands.
//
// Transcript: each row that scrolls off the top of the window becomes one
// UTF-8 line, trailing blanks trimmed; at the end the final screen's rows,
// trailing blanks trimmed and trailing empty rows left out. The bell is not
// written: it belongs to a terminal only.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/terminal_size.h"
#include "platform/viewport.h"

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
    watch_resizes();
    resizes_seen_ = resize_count();
    size_ = read_terminal_size(fd_);
    write_all(fd_, "\x1b[0m\x1b[2J\x1b[H");
  }

  void refresh(const ScreenModel& screen) override {
    take_new_size();
    const Viewport fit = fit_screen(size_, screen.raw_cursor_row(), fit_.first_row);
    if (fit != fit_) {
      fit_ = fit;
      clear_ = true;
    }
    std::string out;
    if (clear_) {
      // A new size or window: everything again on a cleared terminal.
      out += "\x1b[0m\x1b[2J";
      drawn_ = false;
      clear_ = false;
      attribute_known_ = false;
      at_row_ = 0;
    }
    const bool whole_draw = !drawn_;
    // Each row's changed cells are drawn as one run from the first changed
    // cell to the last, which costs fewer moves than skipping blanks.
    for (int line = 1; line <= fit_.rows; ++line) {
      const int r = fit_.first_row + line - 1;
      int first = 0, last = 0;
      for (int c = 1; c <= fit_.columns; ++c) {
        if (whole_draw || !same(screen.cell(r, c), shown_[r - 1][c - 1])) {
          if (first == 0) first = c;
          last = c;
        }
      }
      if (first == 0) continue;
      if (line != at_row_ || first != at_column_) out += cursor_to(line, first);
      for (int c = first; c <= last; ++c) draw_cell(out, screen.cell(r, c), shown_[r - 1][c - 1]);
      at_row_ = line;
      at_column_ = last + 1;  // past the last column the terminal's own position is unsure
    }
    if (whole_draw && !fit_.whole()) draw_notice(out);
    drawn_ = true;
    const int row = fit_.rows > 0 ? screen.raw_cursor_row() - fit_.first_row + 1 : 1;
    const int column = std::min(screen.cursor_column(), fit_.columns);
    if (row != at_row_ || column != at_column_) {
      out += cursor_to(row, column);
      at_row_ = row;
      at_column_ = column;
    }
    write_all(fd_, out);
  }

  void finish(const ScreenModel& screen) override {
    refresh(screen);
    write_all(fd_, "\x1b[0m");
  }

  void resume() override {
    drawn_ = false;
    at_row_ = 0;
    attribute_known_ = false;
  }
  bool redirected() const override { return false; }
  void row_scrolled_off(const Row&) override {}
  void bell() override { write_all(fd_, "\a"); }

 private:
  static bool same(const Cell& a, const Cell& b) {
    return a.glyph == b.glyph && a.attribute == b.attribute;
  }

  // After one SIGWINCH or a storm of them, the size is asked once; only a
  // size that really changed brings a redraw.
  void take_new_size() {
    const unsigned count = resize_count();
    if (count == resizes_seen_) return;
    resizes_seen_ = count;
    const TerminalSize size = read_terminal_size(fd_);
    if (size == size_) return;
    size_ = size;
    clear_ = true;
  }

  void draw_cell(std::string& out, const Cell& cell, Cell& shown) {
    if (colour_ && (!attribute_known_ || cell.attribute != attribute_)) {
      out += sgr(cell.attribute);
      attribute_ = cell.attribute;
      attribute_known_ = true;
    }
    out += cp437_glyph(cell.glyph);
    shown = cell;
  }

  // The notice row, black on light grey, as wide as the window.
  void draw_notice(std::string& out) {
    std::string text = size_notice(size_);
    text.resize(static_cast<std::size_t>(fit_.columns), ' ');
    out += cursor_to(fit_.notice_row, 1);
    constexpr std::uint8_t kNoticeAttribute = 0x70;
    if (colour_) {
      out += sgr(kNoticeAttribute);
      attribute_ = kNoticeAttribute;
      attribute_known_ = true;
    }
    for (char byte : text) out += cp437_glyph(static_cast<unsigned char>(byte));
    at_row_ = fit_.notice_row;
    at_column_ = fit_.columns + 1;
  }

  int fd_;
  bool colour_;
  TerminalSize size_;
  unsigned resizes_seen_ = 0;
  Viewport fit_;
  bool clear_ = false;                  // the next draw starts on a cleared terminal
  bool drawn_ = false;                  // shown_ holds what the terminal shows
  std::array<Row, kRows> shown_{};
  std::uint8_t attribute_ = 0;
  bool attribute_known_ = false;
  int at_row_ = 0;                      // the terminal cursor, 0 when unknown
  int at_column_ = 0;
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

void on_broken_pipe(int) {}

void survive_broken_pipes() {
  struct sigaction old {};
  ::sigaction(SIGPIPE, nullptr, &old);
  if (old.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = on_broken_pipe;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

bool is_terminal(int fd) {
  if (!::isatty(fd)) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

}  // namespace

std::unique_ptr<Display> make_display(int fd) {
  survive_broken_pipes();
  if (!is_terminal(fd)) return std::make_unique<TranscriptDisplay>(fd);
  const char* no_colour = std::getenv("NO_COLOR");
  const bool colour = no_colour == nullptr || *no_colour == '\0';
  return std::make_unique<TerminalDisplay>(fd, colour);
}

std::unique_ptr<Display> make_null_display() { return std::make_unique<NullDisplay>(); }

}  // namespace platform
