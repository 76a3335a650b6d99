/*
 * Draws the banner, the summary bar and the farewell on a fake platform and checks glyphs, colours
 * and the final cursor. Each test sets the state its screen reads, such as version, clock or
 * cursor row, calls the one show function and compares the rows through expect_spans and
 * expect_cursor. The farewell test also checks the open file and the recorded command.
 */
#include "screens/session_screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_platform.h"

namespace vornale {
namespace {

using test_support::FakePlatform;
using test_support::screen_line;
using test_support::screen_text;
using test_support::utf8_length;

// A run of cells: where it starts, its glyphs, its attribute.
struct Span {
  int column;
  std::string text;
  int attribute;
};

// Columns are absolute and cells outside the spans are not looked at, so gaps need a span or a
// check of their own.
void expect_spans(const platform::ScreenModel& screen, int row, const std::vector<Span>& spans) {
  for (const Span& span : spans) {
    int length = utf8_length(span.text);
    EXPECT_EQ(screen_text(screen, row, span.column, length), span.text) << "row " << row;
    for (int c = span.column; c < span.column + length; ++c) {
      EXPECT_EQ(screen.cell(row, c).attribute, span.attribute)
          << "row " << row << " column " << c << " of \"" << span.text << "\"";
    }
  }
}

// The colours are those the next text would be written in, so this checks what a screen hands on
// to the one after it.
void expect_cursor(const platform::ScreenModel& screen, int row, int column, int fg, int bg) {
  EXPECT_EQ(screen.cursor_row(), row);
  EXPECT_EQ(screen.cursor_column(), column);
  EXPECT_EQ(screen.foreground(), fg);
  EXPECT_EQ(screen.background(), bg);
}

TEST(Banner, StandsOnRowOne) {
  FakePlatform fake;
  SessionState state;
  // The length of the version sets the later columns: "Version 1.00 par " fills columns 20 to 36,
  // which puts the É in column 37.
  state.version_text = "1.00";
  show_banner(state, fake.platform());

  const platform::ScreenModel& screen = fake.screen();
  expect_spans(screen, 1,
               {{1, "   V O R ", 0x2E}, {10, "N ", 0x2A}, {12, "A L E  ", 0x2E}, {19, " ", 0x07},
                {20, "Version 1.00 par ", 0x0F}, {37, "É", 0x0B}, {38, "quipe ", 0x0F},
                {44, "V", 0x0B}, {45, "ornale.", 0x0F}});
  EXPECT_EQ(screen_line(screen, 1), "   V O R N A L E   Version 1.00 par Équipe Vornale.");
  EXPECT_EQ(screen_line(screen, 2), "");
  expect_cursor(screen, 3, 1, 15, 0);
}

struct SummaryCase {
  float start;
  float now;
  int total;
  std::string text;  // from column 20
};

TEST(Summary, ShowsElapsedSecondsAndCount) {
  // The midnight cases depend on rounding down before the day is added: 11.2 - 86399.5 is
  // -86388.3, rounded down to -86389, and 86400 more gives 11. Cutting off the fraction instead
  // would give 12.
  const SummaryCase cases[] = {
      {100.0f, 112.5f, 3, "  Fin de session (après 12 secondes / 3 fichiers)"},
      {100.0f, 112.0f, 2, "  Fin de session (après 12 secondes / 2 fichiers)"},
      {3600.25f, 3601.24f, 1, "  Fin de session (après 0 secondes / 1 fichier)"},
      {50000.0f, 50001.0f, 1, "  Fin de session (après 1 secondes / 1 fichier)"},
      // Past midnight the clock starts again at 0: the true time is shown.
      {86399.5f, 11.2f, 2, "  Fin de session (après 11 secondes / 2 fichiers)"},
      {86399.99f, 0.0f, 1, "  Fin de session (après 0 secondes / 1 fichier)"},
  };
  for (const SummaryCase& c : cases) {
    SCOPED_TRACE(c.text);
    FakePlatform fake;
    platform::Console& console = fake.console();
    console.locate(10, 80);
    console.print_text("Z");  // column 80 must keep this
    // Back to the start of the row, since the bar is drawn on the row where the cursor stands.
    console.locate(10, 1);
    fake.clock.now = c.now;
    SessionState state;
    state.session_start = c.start;
    state.archive_total = c.total;
    show_summary(state, fake.platform());

    const platform::ScreenModel& screen = fake.screen();
    // The first column after the text: the first case has 49 characters, so blue blanks must fill
    // columns 69 to 79.
    int text_end = 20 + utf8_length(c.text);
    expect_spans(screen, 10,
                 {{1, "██████████████████", 0x19}, {19, " ", 0x0F}, {20, "  Fin de session ", 0x1B},
                  {37, c.text.substr(std::string("  Fin de session ").size()), 0x13},
                  {80, "Z", 0x07}});
    EXPECT_EQ(screen_text(screen, 10, 20, utf8_length(c.text)), c.text);
    for (int column = text_end; column <= 79; ++column) {
      EXPECT_EQ(screen.cell(10, column).glyph, ' ');
      // A blank does not show its foreground, so the background alone is compared.
      EXPECT_EQ(screen.cell(10, column).attribute >> 4, 1) << "column " << column;
    }
    expect_cursor(screen, 11, 1, 7, 0);
  }
}

TEST(Farewell, ClosesFilesDeletesWorkFilesAndThanks) {
  FakePlatform fake;
  fake.interpreter().record_only = true;  // the delete is checked as a line
  // Left open on purpose, so that show_farewell has a file to close.
  fake.platform().files.open_for_writing(1, "VORNALE.XQ0");
  fake.platform().files.write_line(1, "A.LZH");
  fake.console().locate(5, 1);
  show_farewell(fake.platform());

  // The file is still there because the delete was recorded and not run; its full line shows that
  // the text reached the disk.
  EXPECT_EQ(test_support::read_file(fake.root() / "VORNALE.XQ0"), "A.LZH\r\n");
  EXPECT_EQ(fake.interpreter().lines, std::vector<std::string>{"IF EXIST VORNALE.XQ? DEL VORNALE.XQ?"});

  const platform::ScreenModel& screen = fake.screen();
  EXPECT_EQ(screen_line(screen, 5), "");
  expect_spans(screen, 6,
               {{20, "Merci d'utiliser ", 0x0F}, {37, "VORNALE ", 0x0A}, {45, "et n'oubliez pas de le", 0x0F}});
  expect_spans(screen, 7, {{20, "distribuer à tous vos amis!", 0x0F}});
  EXPECT_EQ(screen_line(screen, 8), "");
  EXPECT_EQ(screen_line(screen, 9), "");
  expect_spans(screen, 10, {{20, "Envoyez vos commentaires, suggestions et donations à:", 0x0F}});
  EXPECT_EQ(screen_line(screen, 11), "");
  expect_spans(screen, 12, {{20, "Équipe Vornale", 0x0E}});
  // The three address lines are checked for indent and colour but not for wording, so their text
  // can change without touching this test.
  for (int row = 13; row <= 15; ++row) {
    EXPECT_EQ(screen_text(screen, row, 1, 19), std::string(19, ' ')) << "row " << row;
    EXPECT_NE(screen.cell(row, 20).glyph, ' ') << "row " << row;
    EXPECT_EQ(screen.cell(row, 20).attribute, 0x0B) << "row " << row;
  }
  EXPECT_EQ(screen_line(screen, 16), "");
  // The address ends on row 15 and an empty line fills row 16, so the cursor stands on row 17.
  expect_cursor(screen, 17, 1, 15, 0);
}

}  // namespace
}  // namespace vornale
