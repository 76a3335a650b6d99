// The terminal display on a pseudo-terminal of a chosen size, read back
// through a small terminal that knows the sequences the display writes and
// notes every write that would leave it or wrap onto the next row.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/interpreter_runner.h"
#include "platform/console.h"
#include "tests/support/platform_test_view.h"
#include "platform/terminal_size.h"
#include "tests/support/test_support.h"

namespace platform {
namespace {

using test_support::read_available;

class SmallTerminal {
 public:
  SmallTerminal(int rows, int columns) { resize(rows, columns); }

  void resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    cells_.assign(static_cast<std::size_t>(rows * columns), " ");
    row_ = column_ = 1;
  }

  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes[i] == '\x1b') {
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= '@' && bytes[end] <= '~')) ++end;
        control(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
      } else if (bytes[i] == '\a') {
        ++i;
      } else if (bytes[i] == '\r') {
        column_ = 1;
        ++i;
      } else if (bytes[i] == '\n') {
        if (row_ == rows_) {
          cells_.erase(cells_.begin(), cells_.begin() + columns_);
          cells_.resize(static_cast<std::size_t>(rows_ * columns_), " ");
        } else {
          ++row_;
        }
        ++i;
      } else {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        put(std::string(bytes.substr(i, length)));
        i += length;
      }
    }
  }

  // The row's text, trailing blanks trimmed.
  std::string line(int row) const {
    if (row < 1 || row > rows_) return "(no row " + std::to_string(row) + ")";
    std::string text;
    for (int c = 1; c <= columns_; ++c) text += cells_[index(row, c)];
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }

  bool overflowed = false;  // a write outside, or one that would wrap

 private:
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>((row - 1) * columns_ + column - 1);
  }

  void control(std::string_view parameters, char final) {
    if (final == 'H') {
      const std::size_t semicolon = parameters.find(';');
      row_ = parameters.empty() ? 1 : std::atoi(std::string(parameters.substr(0, semicolon)).c_str());
      column_ = semicolon == std::string_view::npos
                    ? 1
                    : std::atoi(std::string(parameters.substr(semicolon + 1)).c_str());
      if (row_ < 1 || row_ > rows_ || column_ < 1 || column_ > columns_) overflowed = true;
    } else if (final == 'J' && parameters == "2") {
      cells_.assign(cells_.size(), " ");
    } else if (final == 'K' && parameters == "2" && row_ >= 1 && row_ <= rows_) {
      std::fill_n(cells_.begin() + static_cast<std::ptrdiff_t>(index(row_, 1)), columns_, " ");
    }
  }

  void put(std::string glyph) {
    if (row_ < 1 || row_ > rows_ || column_ > columns_) {
      overflowed = true;
      return;
    }
    cells_[index(row_, column_)] = std::move(glyph);
    ++column_;
  }

  int rows_ = 0, columns_ = 0;
  int row_ = 1, column_ = 1;
  std::vector<std::string> cells_;
};

// A console drawing on a pseudo-terminal whose size the test sets.
class SizedTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TERM", "xterm", 1);
    ::unsetenv("NO_COLOR");
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    ::close(master_);
    ::close(slave_);
  }

  void set_size(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
    terminal_.resize(rows, columns);
  }

  // The screen: row N says "row N", and the cursor stands on row 25. What
  // is drawn is read as it comes, since the window moves at every row of a
  // small terminal and a pseudo-terminal holds only so much unread.
  void fill_rows(Console& console) {
    console.reset_text_window();
    for (int r = 1; r <= 25; ++r) {
      console.locate(r, 1);
      console.print_text("row " + std::to_string(r));
      shown();
    }
    console.locate(25, 10);
  }

  // What the terminal shows once the display's output so far reached it.
  SmallTerminal& shown() {
    terminal_.feed(read_available(master_));
    return terminal_;
  }

  // In a helper process, while the console waits: the terminal grows to
  // 80x25, the console is told, and true once rows 1-25 came drawn.
  bool grow_and_see_the_redraw() {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ::ioctl(master_, TIOCSWINSZ, &size);
    ::kill(::getppid(), SIGWINCH);
    SmallTerminal terminal(25, 80);
    for (int i = 0; i < 200; ++i) {
      ::usleep(10 * 1000);
      terminal.feed(read_available(master_));
      if (terminal.line(1) == "row 1" && terminal.line(25) == "row 25") return true;
    }
    return false;
  }

  int master_ = -1, slave_ = -1;
  SmallTerminal terminal_{25, 80};
};

TEST_F(SizedTerminalTest, EachSizeShowsTheRowsThatFitAndNothingOutside) {
  struct Case {
    int rows, columns;
    int first_shown;      // the screen row on the terminal's first row
    int shown_rows;
    bool notice;
  };
  const Case cases[] = {
      {25, 80, 1, 25, false},   // equal
      {30, 100, 1, 25, false},  // larger
      {24, 80, 3, 23, true},    // the common 80x24: row 25 never lands on row 24
      {18, 60, 9, 17, true},    // smaller both ways
      {40, 40, 1, 25, true},    // narrow but tall
      {0, 0, 1, 25, false},     // no size reported: 80x25
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    set_size(c.rows, c.columns);
    if (c.rows == 0) terminal_.resize(25, 80);
    Console console(make_display(slave_), make_scripted_keyboard(""));
    fill_rows(console);
    SmallTerminal& terminal = shown();
    EXPECT_FALSE(terminal.overflowed);
    for (int line = 1; line <= c.shown_rows; ++line) {
      EXPECT_EQ(terminal.line(line), "row " + std::to_string(c.first_shown + line - 1));
    }
    const std::string notice =
        "Écran de 80x25 requis: ce terminal fait " + std::to_string(c.columns) + "x" + std::to_string(c.rows);
    if (c.rows > c.shown_rows) {
      EXPECT_EQ(terminal.line(c.shown_rows + 1), c.notice ? notice.substr(0, c.columns) : "");
    }
  }
}

TEST_F(SizedTerminalTest, ResizedBackAndForthTheWholeScreenComesBackOncePerChange) {
  set_size(24, 80);
  Console console(make_display(slave_), make_scripted_keyboard(""));
  fill_rows(console);
  EXPECT_EQ(shown().line(24), "Écran de 80x25 requis: ce terminal fait 80x24");

  struct Step {
    int rows, columns;
    const char* first_line;
    const char* last_line;  // on the terminal's last row
  };
  const Step steps[] = {
      {25, 80, "row 1", "row 25"},
      {10, 40, "row 17", "Écran de 80x25 requis: ce terminal fait"},
      {25, 80, "row 1", "row 25"},
      {24, 80, "row 3", "Écran de 80x25 requis: ce terminal fait 80x24"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.columns) + "x" + std::to_string(step.rows));
    set_size(step.rows, step.columns);
    // A window dragged for a while: many signals, one new size.
    for (int i = 0; i < 500; ++i) ::raise(SIGWINCH);
    console.locate(25, 10);
    const std::string drawn = read_available(master_);
    std::size_t clears = 0;
    for (std::size_t at = drawn.find("\x1b[2J"); at != std::string::npos; at = drawn.find("\x1b[2J", at + 1)) ++clears;
    EXPECT_EQ(clears, 1u);
    terminal_.feed(drawn);
    EXPECT_FALSE(terminal_.overflowed);
    EXPECT_EQ(terminal_.line(1), step.first_line);
    EXPECT_EQ(terminal_.line(step.rows), step.last_line);
  }
  // Signals with no new size draw nothing again.
  for (int i = 0; i < 500; ++i) ::raise(SIGWINCH);
  console.locate(25, 10);
  EXPECT_EQ(read_available(master_), "");
}

TEST_F(SizedTerminalTest, ANarrowTerminalShowsTheColumnsAroundTheCursor) {
  set_size(18, 60);
  Console console(make_display(slave_), make_scripted_keyboard(""));
  fill_rows(console);
  // A help prompt in columns 62-80 of the last row, the cursor after it.
  console.set_text_window(24, 25);
  console.locate(25, 62);
  console.print_text("Tapez une touche...");
  SmallTerminal& terminal = shown();
  EXPECT_FALSE(terminal.overflowed);
  // Columns 21-80: the prompt whole, "row N" out of sight.
  EXPECT_EQ(terminal.line(17), std::string(41, ' ') + "Tapez une touche...");
  EXPECT_EQ(terminal.line(1), "");
  EXPECT_EQ(terminal.cursor_row(), 17);
  EXPECT_EQ(terminal.cursor_column(), 60);
  // Back to column 1, the window comes back with it.
  console.locate(25, 1);
  shown();
  EXPECT_EQ(terminal.line(17), "row 25");
  EXPECT_EQ(terminal.line(1), "row 9");
  EXPECT_EQ(terminal.cursor_column(), 1);
}

TEST_F(SizedTerminalTest, TheEndLeavesNoNoticeAndTheCursorWhereTheShellsPromptGoes) {
  struct Case {
    int rows, columns;
    int cursor_row, cursor_column;  // on the screen at the end; 81: a full row
    int terminal_row, terminal_column;
  };
  const Case cases[] = {
      {24, 80, 23, 1, 21, 1},  // the help's end: under page 3
      {24, 80, 25, 81, 24, 1}, // a full last row: the next line, the notice's
      {18, 60, 25, 81, 18, 1},
      {25, 80, 23, 1, 23, 1},
      {25, 80, 25, 81, 25, 1}, // the terminal scrolls for it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " cursor " +
                 std::to_string(c.cursor_row) + "," + std::to_string(c.cursor_column));
    set_size(c.rows, c.columns);
    {
      Console console(make_display(slave_), make_scripted_keyboard(""));
      fill_rows(console);
      if (c.cursor_column > 80) {
        console.locate(25, 76);
        console.print_text("full!");
      } else {
        console.locate(c.cursor_row, c.cursor_column);
      }
      console.finish();
    }
    SmallTerminal& terminal = shown();
    EXPECT_FALSE(terminal.overflowed);
    for (int row = 1; row <= c.rows; ++row) {
      EXPECT_EQ(terminal.line(row).find("requis"), std::string::npos) << "row " << row;
    }
    EXPECT_EQ(terminal.cursor_row(), c.terminal_row);
    EXPECT_EQ(terminal.cursor_column(), c.terminal_column);
  }
}

TEST_F(SizedTerminalTest, AKeyWaitWakesForANewSizeAndRedrawsBeforeAnyKey) {
  set_size(24, 80);
  Console console(make_display(slave_), make_keyboard(slave_));
  fill_rows(console);
  shown();
  // While the console waits for a key the terminal grows; the helper gives
  // the key only once the whole screen was drawn for the new size.
  const pid_t helper = ::fork();
  if (helper == 0) {
    const bool redrawn = grow_and_see_the_redraw();
    ssize_t ignored = ::write(master_, "x", 1);
    (void)ignored;
    ::_exit(redrawn ? 0 : 1);
  }
  EXPECT_EQ(console.wait_for_key(), "x");
  int status = 0;
  ::waitpid(helper, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no redraw before the key";
}

TEST_F(SizedTerminalTest, ACommandThatWritesNothingDoesNotHoldBackTheDrawForANewSize) {
  set_size(24, 80);
  test_support::TempDir dir;
  const auto go = dir.path() / "go";
  // An interpreter that is silent until the helper below says go.
  test_support::write_file(dir.path() / "silent.sh",
                           "#!/bin/sh\nwhile [ ! -e '" + go.string() + "' ]; do sleep 0.01; done\n"
                           "printf '%s' \"$PWD\" > \"/proc/self/fd/$VORNALE_CWD_FD\"\n");
  std::filesystem::permissions(dir.path() / "silent.sh", std::filesystem::perms::owner_all);
  test_support::ScopedEnv comspec("COMSPEC", (dir.path() / "silent.sh").c_str());
  dos::View view = view_of(dir.path());
  Console console(make_display(slave_), make_scripted_keyboard(""));
  fill_rows(console);
  shown();
  const pid_t helper = ::fork();
  if (helper == 0) {
    const bool redrawn = grow_and_see_the_redraw();
    test_support::write_file(go, "");
    ::_exit(redrawn ? 0 : 1);
  }
  // The runner takes the command's directory, which goes with `dir`.
  const std::filesystem::path old_cwd = std::filesystem::current_path();
  make_interpreter_runner(console, view)->run("LHA x BIG.LZH");
  std::filesystem::current_path(old_cwd);
  int status = 0;
  ::waitpid(helper, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no redraw while the command ran";
}

}  // namespace
}  // namespace platform
