/*
 * Checks the screen model without any display: each test builds a ScreenModel, drives it through
 * its public calls and reads back cells, attributes and the cursor. Much of it turns on two rules,
 * the pending wrap at column 81 and the scrolling of the text window apart from row 25. A Recorder
 * attached as observer catches what the cells no longer show, namely rows that scrolled off and
 * bells. Tables of cases use a fresh screen per case, so that no cursor or colour carries over.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace platform {
namespace {

// The glyph bytes of a row, trailing blanks trimmed.
std::string text_of(const ScreenModel& screen, int row) {
  std::string text;
  for (const Cell& cell : screen.row(row)) text += static_cast<char>(cell.glyph);
  // A blank row gives npos, and npos + 1 wraps to 0, so it reads as "".
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Keeps the text of each row that leaves the window. The model calls row_scrolled_off before it
// moves the rows up, so the row still holds its old cells here. The screen keeps only a raw
// pointer, so a test must keep its Recorder alive while the screen is in use.
struct Recorder : ScreenObserver {
  std::vector<std::string> scrolled;
  int bells = 0;
  void row_scrolled_off(const Row& row, int, int) override {
    std::string text;
    for (const Cell& cell : row) text += static_cast<char>(cell.glyph);
    scrolled.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  void bell() override { ++bells; }
};

// Gives "" when nothing is thrown, which lets one comparison cover both refused and accepted
// values. Exceptions of other types pass through to the test framework.
std::string failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const ProgramFailure& failure) {
    return failure.message;
  }
  return "";
}

TEST(ScreenModel, StartsBlankGreyOnBlackWithWindowAboveRow25) {
  ScreenModel screen;
  EXPECT_EQ(screen.cell(1, 1).glyph, ' ');
  EXPECT_EQ(screen.cell(25, 80).attribute, 0x07);
  EXPECT_EQ(screen.window_top(), 1);
  EXPECT_EQ(screen.window_bottom(), 24);
  EXPECT_EQ(screen.raw_cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(ScreenModel, EmptyTextChangesNothingAndEmptyLineIsABareLineBreak) {
  ScreenModel screen;
  screen.locate(5, 10);
  screen.print_text("");
  EXPECT_EQ(screen.cursor_row(), 5);
  EXPECT_EQ(screen.cursor_column(), 10);
  // print_text returns early on empty text, but print_line still makes its line break.
  screen.print_line("");
  EXPECT_EQ(screen.cursor_row(), 6);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(ScreenModel, TextLongerThanTheRestOfTheRowStartsOnTheNextRow) {
  struct Case {
    int column;
    int length;
    int expected_row;     // where the text's first character lands
    int expected_column;
  };
  // The columns left are 81 minus the cursor column, so column 60 leaves 21.
  const Case cases[] = {
      {60, 30, 6, 1},   // 30 characters at column 60 do not fit in 21
      {60, 21, 5, 60},  // exactly the columns left: stays
      {1, 100, 5, 1},   // at column 1 no break first; the text wraps
  };
  for (const Case& c : cases) {
    ScreenModel screen;
    screen.locate(5, c.column);
    screen.print_text(std::string(c.length, 'x'));
    EXPECT_EQ(screen.cell(c.expected_row, c.expected_column).glyph, 'x') << c.column << "/" << c.length;
    // A blank to the left shows that the text did not begin earlier; column 1 has no such
    // neighbour.
    if (c.expected_column > 1) {
      EXPECT_EQ(screen.cell(c.expected_row, c.expected_column - 1).glyph, ' ');
    }
  }
}

TEST(ScreenModel, FullRowLeavesAPendingWrapThatOneLineBreakEnds) {
  ScreenModel screen;
  screen.locate(5, 1);
  screen.print_text(std::string(80, 'a'));
  EXPECT_EQ(screen.raw_cursor_row(), 5);
  EXPECT_EQ(screen.cursor_column(), 81);
  EXPECT_EQ(screen.cursor_row(), 6);  // the row the next character takes
  // With the wrap pending the cursor still stands on row 5, so the break goes to row 6 and not to
  // row 7.
  screen.line_break();
  EXPECT_EQ(screen.raw_cursor_row(), 6);
  EXPECT_EQ(screen.cursor_column(), 1);

  screen.print_text(std::string(80, 'b'));
  screen.print_text("c");  // the pending wrap breaks first
  EXPECT_EQ(screen.cell(7, 1).glyph, 'c');
  EXPECT_EQ(screen.cursor_column(), 2);

  // After "c" the cursor is at column 2, and 81 - 2 = 79 characters just fit, so row 7 ends with a
  // wrap pending. Setting only the column to 3 keeps row 7, and "e" overwrites a "d" there.
  screen.print_text(std::string(79, 'd'));
  screen.locate(std::nullopt, 3);  // a given column ends the wrap
  screen.print_text("e");
  EXPECT_EQ(screen.cell(7, 3).glyph, 'e');
}

TEST(ScreenModel, LineBreakOnBottomRowScrollsTheWindowOnly) {
  ScreenModel screen;
  Recorder recorder;
  screen.set_observer(&recorder);
  screen.set_text_window(3, 6);
  // The three lines take rows 3 to 5 and leave the cursor on row 6, so nothing has scrolled yet.
  // The only scroll comes from the line break further down, and the recorder must hold "top"
  // alone.
  for (const char* text : {"top", "two", "three"}) screen.print_line(text);
  screen.print_text("bottom");
  screen.locate(25, 1);
  screen.print_text("status");
  screen.set_colour(2, 1);
  screen.locate(6, 7);
  screen.line_break();
  EXPECT_EQ(text_of(screen, 3), "two");
  EXPECT_EQ(text_of(screen, 5), "bottom");
  EXPECT_EQ(text_of(screen, 6), "");
  // Background 1 and foreground 2 give 1 << 4 | 2 = 0x12.
  EXPECT_EQ(screen.cell(6, 1).attribute, 0x12);  // blank in the current colours
  EXPECT_EQ(text_of(screen, 25), "status");
  EXPECT_EQ(screen.raw_cursor_row(), 6);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(recorder.scrolled, (std::vector<std::string>{"top"}));
}

TEST(ScreenModel, LineBreakOnRow25OutsideTheWindowScrollsItAndKeepsRow25) {
  ScreenModel screen;
  Recorder recorder;
  screen.set_observer(&recorder);
  screen.print_line("first");
  screen.locate(24, 1);
  screen.print_text("last");
  screen.locate(25, 1);
  screen.print_text("status");
  // Row 25 is past the window bottom 24, so the break scrolls rows 1 to 24 and puts the cursor on
  // row 24. "last" moves up to row 23, while row 25 is not part of the scroll.
  screen.line_break();
  EXPECT_EQ(text_of(screen, 1), "");
  EXPECT_EQ(text_of(screen, 23), "last");
  EXPECT_EQ(text_of(screen, 24), "");
  EXPECT_EQ(text_of(screen, 25), "status");
  EXPECT_EQ(screen.raw_cursor_row(), 24);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(recorder.scrolled, (std::vector<std::string>{"first"}));
}

TEST(ScreenModel, NineteenCharactersFromColumn62OfRow25EndAtColumn80WithoutScrolling) {
  ScreenModel screen;
  screen.set_text_window(24, 25);
  screen.print_text("row 24");
  screen.locate(25, 62);
  // Column 62 leaves 81 - 62 = 19 columns, so the text fits exactly and needs no break first. The
  // scroll would come only with a further character.
  screen.print_text(std::string(19, 'z'));
  EXPECT_EQ(text_of(screen, 24), "row 24");
  EXPECT_EQ(screen.cell(25, 62).glyph, 'z');
  EXPECT_EQ(screen.cell(25, 80).glyph, 'z');
  EXPECT_EQ(screen.raw_cursor_row(), 25);
  EXPECT_EQ(screen.cursor_column(), 81);
  EXPECT_EQ(screen.cursor_row(), 25);  // a break there scrolls to the bottom row
}

TEST(ScreenModel, OutOfRangeValuesAreIllegalFunctionCalls) {
  // Rows are judged against the window 5-10 set in the loop below. Column 81 is refused although
  // the cursor can stand there: only printing reaches it.
  const std::vector<std::function<void(ScreenModel&)>> actions = {
      [](ScreenModel& s) { s.set_colour(32); },
      [](ScreenModel& s) { s.set_colour(-1); },
      [](ScreenModel& s) { s.set_colour(std::nullopt, 8); },
      [](ScreenModel& s) { s.locate(4); },            // above the window 5-10
      [](ScreenModel& s) { s.locate(11); },           // below it, not row 25
      [](ScreenModel& s) { s.locate(std::nullopt, 0); },
      [](ScreenModel& s) { s.locate(std::nullopt, 81); },
      [](ScreenModel& s) { s.set_text_window(0, 5); },
      [](ScreenModel& s) { s.set_text_window(6, 5); },
      [](ScreenModel& s) { s.set_text_window(1, 26); },
  };
  for (std::size_t i = 0; i < actions.size(); ++i) {
    ScreenModel screen;
    screen.set_text_window(5, 10);
    EXPECT_EQ(failure_of([&] { actions[i](screen); }), "Illegal function call") << "action " << i;
  }
  // The highest accepted values, with row 25 allowed although it lies outside the window.
  ScreenModel screen;
  screen.set_text_window(5, 10);
  EXPECT_EQ(failure_of([&] { screen.locate(25, 80); }), "");
  EXPECT_EQ(failure_of([&] { screen.set_colour(31, 7); }), "");
}

TEST(ScreenModel, ColoursMakeTheAttributeWithBlinkAbove15) {
  ScreenModel screen;
  screen.set_colour(20, 3);
  screen.print_text("a");
  screen.set_colour(14);  // the background stays
  screen.print_text("b");
  // Foreground 20 is 4 with the blink bit: 0x80 | 3 << 4 | 4 = 0xB4. Foreground 14 on the same
  // background gives 0x3E.
  EXPECT_EQ(screen.cell(1, 1).attribute, 0xB4);
  EXPECT_EQ(screen.cell(1, 2).attribute, 0x3E);
}

TEST(ScreenModel, ClearWindowClearsTheWindowAndRow25InTheCurrentColours) {
  ScreenModel screen;
  // The 24th line break falls on the bottom row and scrolls once, so "text" stands on rows 1 to 23
  // and row 24 is blank.
  for (int r = 1; r <= 24; ++r) screen.print_line("text");
  screen.locate(25, 1);
  screen.print_text("status");
  screen.set_text_window(5, 10);
  screen.set_colour(15, 1);
  screen.clear_window();
  EXPECT_EQ(text_of(screen, 4), "text");
  EXPECT_EQ(text_of(screen, 5), "");
  EXPECT_EQ(text_of(screen, 11), "text");
  EXPECT_EQ(text_of(screen, 25), "");
  EXPECT_EQ(screen.cell(25, 80).attribute, 0x1F);
  EXPECT_EQ(screen.raw_cursor_row(), 5);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(ScreenModel, PrintNumberWritesSignPlaceDigitsAndOneSpace) {
  const std::pair<int, std::string> cases[] = {
      {5, " 5 "}, {-5, "-5 "}, {0, " 0 "}, {32767, " 32767 "}, {-32768, "-32768 "}};
  for (const auto& [value, text] : cases) {
    ScreenModel screen;
    // The bars make the trailing space count, since text_of trims blanks at the end of a row.
    screen.print_text("|");
    screen.print_number(value);
    screen.print_text("|");
    EXPECT_EQ(text_of(screen, 1), "|" + text + "|");
  }
}

TEST(ScreenModel, CommandOutputActsAsATeletype) {
  struct Case {
    std::string bytes;
    std::string row1, row2;
    int row, column;  // the cursor afterwards
  };
  // CR sets column 81 back to 1 and so drops the pending wrap, which is why 80 characters and CR
  // LF go down one row only. BS moves without erasing: in "abc\b\bX" the X replaces the b and the
  // c stays. TAB writes blanks up to the next column of 1, 9, 17 and so on, so "a\tb" puts b at
  // column 9.
  const Case cases[] = {
      {"ab\r\ncd", "ab", "cd", 2, 3},
      {"ab\ncd", "ab", "  cd", 2, 5},                          // LF keeps the column
      {std::string(80, 'a') + "\r\nx", std::string(80, 'a'), "x", 2, 2},  // one row, not two
      {std::string(80, 'a') + "x", std::string(80, 'a'), "x", 2, 2},
      {"abc\b\bX", "aXc", "", 1, 3},
      {"\b\bq", "q", "", 1, 2},                                // not past column 1
      {"a\tb", "a       b", "", 1, 10},
      {"\tb", "        b", "", 1, 10},
      {"\x01\x1b\xdb", "\x01\x1b\xdb", "", 1, 4},              // glyphs, not controls
      // A text longer than the row is not moved to the next row first.
      {"12345" + std::string(77, 'y'), "12345" + std::string(75, 'y'), "yy", 2, 3},
  };
  for (const Case& c : cases) {
    ScreenModel screen;
    screen.write_output(c.bytes);
    EXPECT_EQ(text_of(screen, 1), c.row1) << c.bytes;
    EXPECT_EQ(text_of(screen, 2), c.row2) << c.bytes;
    EXPECT_EQ(screen.raw_cursor_row(), c.row) << c.bytes;
    EXPECT_EQ(screen.cursor_column(), c.column) << c.bytes;
  }
}

TEST(ScreenModel, CommandOutputBellReachesTheObserver) {
  ScreenModel screen;
  Recorder recorder;
  screen.set_observer(&recorder);
  screen.write_output("a\ab");
  screen.beep();
  // One bell comes from the BEL byte and one from beep(); the byte takes no cell, so "a" and "b"
  // stay adjacent.
  EXPECT_EQ(recorder.bells, 2);
  EXPECT_EQ(text_of(screen, 1), "ab");
}

TEST(ScreenModel, AfterCommandBreaksTheLineOnlyBelowTheWindow) {
  ScreenModel screen;
  screen.locate(25, 1);
  screen.write_output("ECHO");
  // Row 25 is below the window, so the cursor returns to row 24 and the output on row 25 stays.
  screen.after_command();
  EXPECT_EQ(screen.raw_cursor_row(), 24);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(text_of(screen, 25), "ECHO");

  screen.locate(10, 1);
  screen.write_output("in");
  screen.after_command();
  EXPECT_EQ(screen.raw_cursor_row(), 10);
  // Inside the window the column is kept as well, so later text continues on the same row.
  EXPECT_EQ(screen.cursor_column(), 3);
}

}  // namespace
}  // namespace platform
