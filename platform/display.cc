// The two displays of the screen model: an ECMA-48 terminal drawn cell by
// cell, and a plain transcript for output that is not a terminal.
//
// Terminal: the terminal is cleared once at the start, then each refresh
// draws only what differs from what was drawn last (on each row, the run
// from its first changed cell to its last), and leaves the
// terminal cursor where the model's cursor is (a pending wrap, column 81,
// shows at column 80). A terminal smaller than 80x25 gets the window of
// rows and columns around the cursor that fits it and a notice row
// (viewport.h), so no row ever lands on another, and the notice is cleared
// when the run hands the terminal back; its size is asked at the start and
// after each SIGWINCH, and a new size is drawn afresh once. Colours are SGR
// 30-37/90-97 on 40-47 with 5 for blink;
// with NO_COLOR set and non-empty no colour sequence is written at all. After
// a command the whole screen is drawn again, since keys echoed by the
// terminal while it ran may have marked it. The bell is byte 07h.
//
// A reader that goes away (a pipe into "head") makes writes fail instead of
// ending the run: SIGPIPE gets a handler that does nothing. It is not
// ignored, because an ignored signal would be inherited by the commands.
// A failed write is kept (write_error) for the end of the run to report.
//
// Transcript: each row that scrolls off the top of the window becomes one
// UTF-8 line, trailing blanks trimmed; before each key wait the screen as it
// stands, and at the end the final screen, both as their rows, trailing
// blanks trimmed and trailing empty rows left out. A row already written and
// unchanged since is not written again, and the blank rows scrolled off
// before the first text are left out, so that a page that rises from the
// bottom reads once, whole, as it was seen. The bell is not written: it
// belongs to a terminal only.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/terminal_size.h"
#include "platform/viewport.h"

namespace platform {
namespace {

// Standard output as a display writes it: every byte, waiting when the
// descriptor is non-blocking and full. The first failure (a full disk, a
// reader gone) is kept for the end of the run, which reports it, and
// nothing more is tried: the run goes on without a screen.
class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}

  void write(std::string_view bytes) {
    while (!bytes.empty() && error_ == 0) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd writable{fd_, POLLOUT, 0};
        ::poll(&writable, 1, -1);
      } else if (n == 0 || errno != EINTR) {
        error_ = n < 0 ? errno : EIO;
      }
    }
  }
  int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
};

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
  TerminalDisplay(int fd, bool colour) : fd_(fd), output_(fd), colour_(colour) {
    watch_resizes();
    resizes_seen_ = resize_count();
    size_ = read_terminal_size(fd_);
    output_.write("\x1b[0m\x1b[2J\x1b[H");
  }

  void refresh(const ScreenModel& screen) override {
    take_new_size();
    const Viewport fit = fit_screen(size_, screen.raw_cursor_row(), screen.cursor_column(), fit_);
    if (fit != fit_) {
      fit_ = fit;
      drawn_ = false;  // the window moved: each of its cells again
    }
    std::string out;
    if (clear_) {
      // A new size: everything again on a cleared terminal, since the
      // terminal may have reflowed or kept rows of the old size.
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
      for (int x = 1; x <= fit_.columns; ++x) {
        const int c = fit_.first_column + x - 1;
        if (whole_draw || !same(screen.cell(r, c), shown_[r - 1][c - 1])) {
          if (first == 0) first = x;
          last = x;
        }
      }
      if (first == 0) continue;
      if (line != at_row_ || first != at_column_) out += cursor_to(line, first);
      for (int x = first; x <= last; ++x) {
        const int c = fit_.first_column + x - 1;
        draw_cell(out, screen.cell(r, c), shown_[r - 1][c - 1]);
      }
      at_row_ = line;
      at_column_ = last + 1;  // past the last column the terminal's own position is unsure
    }
    if (whole_draw && !fit_.whole()) draw_notice(out);
    drawn_ = true;
    place_cursor(out, screen);
    output_.write(out);
  }

  // The notice belongs to the run: the terminal is handed back without it,
  // the cursor where the model has it for the shell's prompt, or on the
  // next line when its row is full (a pending wrap).
  void finish(const ScreenModel& screen) override {
    refresh(screen);
    std::string out = "\x1b[0m";
    if (!fit_.whole()) {
      out += cursor_to(fit_.notice_row, 1) + "\x1b[2K";
      at_row_ = 0;
      place_cursor(out, screen);
    }
    if (screen.cursor_column() > kColumns) out += "\r\n";
    output_.write(out);
  }

  void resume() override {
    drawn_ = false;
    at_row_ = 0;
    attribute_known_ = false;
  }
  bool redirected() const override { return false; }
  void row_scrolled_off(const Row&, int, int) override {}
  void bell() override { output_.write("\a"); }
  int write_error() const override { return output_.error(); }

 private:
  // The terminal cursor where the model's is; a pending wrap (column 81)
  // shows in column 80.
  void place_cursor(std::string& out, const ScreenModel& screen) {
    const int row = fit_.rows > 0 ? screen.raw_cursor_row() - fit_.first_row + 1 : 1;
    const int column = std::min(screen.cursor_column(), kColumns) - fit_.first_column + 1;
    if (row != at_row_ || column != at_column_) {
      out += cursor_to(row, column);
      at_row_ = row;
      at_column_ = column;
    }
  }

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
  Output output_;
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
  TranscriptDisplay(int fd, bool seen) : output_(fd), seen_(seen) {}
  ~TranscriptDisplay() override { flush(); }

  // The lines scrolled off since the last refresh go out in one write.
  void refresh(const ScreenModel&) override { flush(); }

  void show_key_wait(const ScreenModel& screen) override { write_screen(screen); }

  // A final screen whose every row is in the transcript already, as it
  // stands, is not written again (the help's last page after its key).
  void finish(const ScreenModel& screen) override {
    flush();
    for (int r = 1; r <= kRows; ++r) {
      const std::string text = row_text(screen.row(r));
      if (!text.empty() && written_[r - 1] != text) {
        write_screen(screen);
        return;
      }
    }
  }

  bool redirected() const override { return true; }
  bool seen() const override { return seen_; }
  int write_error() const override { return output_.error(); }

  void row_scrolled_off(const Row& row, int top, int bottom) override {
    const std::string text = row_text(row);
    const bool already_written = written_[top - 1] == text;
    for (int r = top; r < bottom; ++r) written_[r - 1] = std::move(written_[r]);
    written_[bottom - 1].reset();
    if (already_written) return;
    // Blank rows scrolled off before any text are not lines of the run.
    if (text.empty() && !started_) return;
    write_line(text);
  }

  void bell() override {}

 private:
  void write_line(const std::string& text) {
    started_ = started_ || !text.empty();
    pending_ += text;
    pending_ += '\n';
  }

  void flush() {
    if (pending_.empty()) return;
    output_.write(pending_);
    pending_.clear();
  }

  // The rows up to the last one that holds text.
  void write_screen(const ScreenModel& screen) {
    int last = kRows;
    while (last > 0 && row_text(screen.row(last)).empty()) --last;
    std::string out;
    for (int r = 1; r <= kRows; ++r) {
      written_[r - 1] = row_text(screen.row(r));
      if (r <= last) out += *written_[r - 1] + "\n";
    }
    if (last > 0) started_ = true;
    flush();
    output_.write(out);
  }

  Output output_;
  std::string pending_;  // lines not written yet
  bool seen_;
  bool started_ = false;  // a line with text was written
  // Each screen row's text as the transcript last showed it, while the row
  // still holds it (it may have moved up since).
  std::array<std::optional<std::string>, kRows> written_;
};

class NullDisplay : public Display {
 public:
  void refresh(const ScreenModel&) override {}
  void finish(const ScreenModel&) override {}
  bool redirected() const override { return false; }
  void row_scrolled_off(const Row&, int, int) override {}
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
  if (!is_terminal(fd)) return std::make_unique<TranscriptDisplay>(fd, ::isatty(fd) != 0);
  const char* no_colour = std::getenv("NO_COLOR");
  const bool colour = no_colour == nullptr || *no_colour == '\0';
  return std::make_unique<TerminalDisplay>(fd, colour);
}

std::unique_ptr<Display> make_null_display() { return std::make_unique<NullDisplay>(); }

}  // namespace platform
