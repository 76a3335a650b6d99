/*
 * Compares what a console leaves behind with expected text: a screen dump, or the bytes a display
 * wrote to a pipe or pseudo-terminal. make_display picks the display from the descriptor and the
 * environment, so a test sets its variables before it builds the console. Output is read back from
 * the other end, and reading takes the bytes away, so a later check sees only what was written
 * since.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

namespace platform {
namespace {

using test_support::read_available;
using test_support::ScopedEnv;

TEST(Cp437Glyph, MapsTheWholeTableToUtf8) {
  const std::pair<unsigned char, std::string> cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x07, "•"}, {0x1B, "←"}, {0x1F, "▼"}, {0x20, " "},
      {'A', "A"},  {'~', "~"},  {0x7F, "⌂"}, {0x80, "Ç"}, {0x82, "é"}, {0x85, "à"},
      {0x88, "ê"}, {0x8A, "è"}, {0x97, "ù"}, {0xB3, "│"}, {0xC9, "╔"}, {0xDB, "█"},
      {0xE1, "ß"}, {0xFE, "■"}, {0xFF, "\u00a0"}};
  for (const auto& [byte, glyph] : cases) EXPECT_EQ(cp437_glyph(byte), glyph) << int(byte);
}

TEST(ScreenDump, HoldsGlyphRowsAttributeRowsAndTheRawCursor) {
  ScreenModel screen;
  // Colour 30 is 14 plus 16 for blink, so on background 4 the attribute is 80h + 40h + 0Eh = CEh,
  // the "ce" of the dump.
  screen.set_colour(30, 4);
  // The escape \x82 ends at t because t is no hex digit; a letter from a to f would be read as
  // part of the number.
  screen.print_text("\x82t\x82");
  screen.locate(3, 78);
  screen.print_text("abc");  // pending wrap: column 81
  const std::string dump = screen_dump(screen);

  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = dump.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(dump.substr(start, end - start));
  }
  EXPECT_EQ(start, dump.size());  // ends with a line end
  // 25 glyph rows, 25 attribute rows and the cursor line. A wrong count must stop the test here,
  // since the lines are indexed below.
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0], "été" + std::string(77, ' '));
  EXPECT_EQ(lines[2], std::string(77, ' ') + "abc");
  EXPECT_EQ(lines[25].substr(0, 8), "cecece07");
  for (int r = 25; r < 50; ++r) EXPECT_EQ(lines[r].size(), 160u);
  EXPECT_EQ(lines[50], "CURSOR 3 81");
}

TEST(Console, FinishWritesTheDumpNamedByVornaleScreen) {
  test_support::TempDir dir;
  const auto file = dir.path() / "screen.txt";
  ScopedEnv env("VORNALE_SCREEN", file.c_str());
  Console console(make_null_display(), make_scripted_keyboard(""));
  console.print_line("bonjour");
  console.finish();
  EXPECT_EQ(test_support::read_file(file), screen_dump(console.screen()));
  EXPECT_EQ(console.screen().raw_cursor_row(), 2);
}

TEST(TranscriptDisplay, WritesScrolledRowsThenTheFinalRowsTrimmed) {
  ScopedEnv term("TERM", "xterm");
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  {
    Console console(make_display(fds[1]), make_scripted_keyboard(""));
    EXPECT_TRUE(console.display().redirected());
    console.set_text_window(1, 2);
    console.print_line("one  ");
    console.print_line("two");
    console.print_text("three");
    console.beep();
    console.locate(25, 1);
    console.print_text("\xdb end");
    console.finish();
  }
  // "one" scrolled off the two-row window; the final screen has "two" and "three" in rows 1 and 2,
  // 22 empty rows from 3 to 24, then row 25. The beep leaves no byte.
  EXPECT_EQ(read_available(fds[0]), "one\ntwo\nthree\n" + std::string(22, '\n') + "█ end\n");
  ::close(fds[0]);
  ::close(fds[1]);
}

// Standard output may be a non-blocking pipe: a full one is waited for,
// nothing is lost. A write that fails (a full disk) is kept for the end of
// the run.
TEST(TranscriptDisplay, WaitsWhileAPipeIsFullAndKeepsTheWriteThatFailed) {
  ScopedEnv term("TERM", "xterm");
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
  ::fcntl(fds[0], F_SETFL, 0);
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the pipe fills meanwhile
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  });
  {
    Console console(make_display(fds[1]), make_scripted_keyboard(""));
    // These lines come to 18890 bytes, over four times the 4096 asked for the pipe, so they cannot
    // all fit before the reader starts.
    for (int i = 0; i < 2000; ++i) console.print_line("line " + std::to_string(i));
    console.finish();
    EXPECT_EQ(console.display().write_error(), 0);
  }
  ::close(fds[1]);
  // The reader's loop ends when read returns 0, which needs the write end closed first. Until this
  // join the thread may still append to received.
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(std::count(received.begin(), received.end(), '\n'), 2000);
  EXPECT_EQ(received.substr(0, 7), "line 0\n");
  EXPECT_EQ(received.substr(received.size() - 10), "line 1999\n");

  const int full = ::open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  Console console(make_display(full), make_scripted_keyboard(""));
  console.print_line("lost");
  console.finish();
  EXPECT_EQ(console.display().write_error(), ENOSPC);
  ::close(full);
}

TEST(TerminalDisplay, DrawsChangedCellsInColourWithUtf8Glyphs) {
  struct Case {
    const char* no_colour;
    bool colour_expected;
  };
  for (const Case& c : {Case{nullptr, true}, Case{"1", false}}) {
    ScopedEnv term("TERM", "xterm");
    ScopedEnv no_colour("NO_COLOR", c.no_colour);
    int master = -1, slave = -1;
    // No size is given, so the pseudo-terminal reports 0x0, which the display takes as 80x25: the
    // whole screen fits and no notice row is drawn.
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    {
      Console console(make_display(slave), make_scripted_keyboard(""));
      EXPECT_FALSE(console.display().redirected());
      std::string first = read_available(master);
      EXPECT_NE(first.find("\x1b[2J"), std::string::npos);

      console.set_colour(9, 4);  // light blue on red
      console.locate(3, 5);
      console.print_text("\x82");
      std::string drawn = read_available(master);
      // The new cell (and, the first time, every cell) is drawn, then the cursor placed.
      EXPECT_NE(drawn.find("é"), std::string::npos);
      // Light blue is 8 + VGA 1, which maps to ANSI 4: 90 + 4 = 94. Red is VGA 4, ANSI 1: 40 + 1 =
      // 41.
      EXPECT_EQ(drawn.find("\x1b[0;94;41m") != std::string::npos, c.colour_expected);
      EXPECT_EQ(drawn.find("\x1b[0;") != std::string::npos, c.colour_expected);
      console.locate(10, 20);
      EXPECT_EQ(read_available(master), "\x1b[10;20H");  // only the cursor moves
      console.locate(3, 6);
      console.print_text("x");  // same colours as the cell before: no new SGR
      // The one move puts the cursor where x goes; drawing x leaves it in column 7, where the
      // model's cursor is too, so no second move follows.
      EXPECT_EQ(read_available(master), "\x1b[3;6Hx");
      console.finish();
    }
    ::close(master);
    ::close(slave);
  }
}

}  // namespace
}  // namespace platform
