#include "session/session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion/conversion_loop.h"
#include "conversion/leftovers.h"
#include "discovery/work_list.h"
#include "tests/support/fake_platform.h"

// Stand-ins for the leftovers and the two conversion phases (this test
// binary does not link their libraries): each notes its call, and the work
// list "finds" as many archives as the test asks.
namespace {
std::vector<std::string> phases;
int archives_found = 0;
vornale::ConversionResult conversion_answer;
bool stop_while_listing = false;
int later_rounds = 0;  // rounds that find more archives after the first
}  // namespace

namespace vornale {

// True lets the session go on to the work list; false would end it there.
bool clear_leftovers(platform::Platform&) {
  phases.push_back("leftovers");
  return true;
}

void prepare_work_list(SessionState& state, platform::Platform&, TriedArchives&) {
  phases.push_back("prepare");
  if (stop_while_listing) throw platform::RunStopped{SIGHUP};
  state.archive_total = archives_found;
}

// Each later round finds one archive more, which its conversion keeps.
bool prepare_next_round(SessionState& state, platform::Platform&, TriedArchives&) {
  phases.push_back("next round");
  if (later_rounds == 0) return false;
  --later_rounds;
  state.archives_before_round = state.archive_total;
  ++state.archive_total;
  return true;
}

ConversionResult convert_archives(SessionState& state, platform::Platform& platform, TriedArchives&) {
  phases.push_back("convert " + std::to_string(state.archive_total));
  platform.console.print_line("");
  ConversionResult result = conversion_answer;
  if (state.archives_before_round > 0) result.not_converted = 1;
  return result;
}

namespace {

using test_support::FakePlatform;
using test_support::screen_line;

constexpr const char* kReset = "ECHO \x1b[0m";
constexpr const char* kDeleteWorkFiles = "IF EXIST VORNALE.XQ? DEL VORNALE.XQ?";

// Searches row by row, so a text broken across two rows is not found.
bool screen_holds(const platform::ScreenModel& screen, std::string_view text) {
  for (int row = 1; row <= platform::kRows; ++row) {
    if (screen_line(screen, row).find(text) != std::string::npos) return true;
  }
  return false;
}

struct Course {
  std::string tail;
  int found;
  int later_rounds;
  std::vector<std::string> phases;
  std::vector<std::string> commands;
  bool summary;
  bool farewell;
  bool help;
};

void PrintTo(const Course& c, std::ostream* os) {
  *os << '"' << c.tail << "\", found " << c.found << ", " << c.later_rounds << " later rounds";
}

class SessionCourses : public ::testing::TestWithParam<Course> {
 protected:
  void SetUp() override {
    phases.clear();
    archives_found = GetParam().found;
    later_rounds = GetParam().later_rounds;
  }
};

TEST_P(SessionCourses, RunsThePhasesInOrder) {
  const Course& c = GetParam();
  FakePlatform fake("x");
  fake.clock.now = 5;
  SessionState state;
  run_session(state, fake.platform(), c.tail);

  EXPECT_EQ(state.version_text, "1.00");
  EXPECT_EQ(phases, c.phases);
  EXPECT_EQ(fake.interpreter().lines, c.commands);
  const platform::ScreenModel& screen = fake.screen();
  EXPECT_EQ(test_support::screen_text(screen, 1, 1, 9), "   V O R ");
  EXPECT_EQ(screen_holds(screen, "Fin de session"), c.summary);
  EXPECT_EQ(screen_holds(screen, "Merci d'utiliser VORNALE et"), c.farewell);
  EXPECT_EQ(screen_holds(screen, "Courrier:"), c.help);
  // An archive a later round found and kept counts for the exit code.
  EXPECT_EQ(orderly_exit_code(state), c.later_rounds > 0 ? 3 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Courses, SessionCourses,
    ::testing::Values(
        // No file spec: the help pages, then the end; no summary, no farewell.
        Course{"", 0, 0, {}, {kReset}, false, false, true},
        Course{"   ", 0, 0, {}, {kReset}, false, false, true},
        Course{"/N X.LZH", 0, 0, {}, {kReset}, false, false, true},
        // Nothing matched: the farewell under the notice, no summary.
        Course{"x.lzh", 0, 0, {"leftovers", "prepare"}, {kReset, kDeleteWorkFiles}, false, true, false},
        // One archive or more: conversion, summary, farewell.
        Course{"x.lzh", 1, 0, {"leftovers", "prepare", "convert 1", "next round"}, {kReset, kDeleteWorkFiles},
               true, true, false},
        Course{"*.lzh /s", 3, 0, {"leftovers", "prepare", "convert 3", "next round"},
               {kReset, kDeleteWorkFiles}, true, true, false},
        // Rounds go on until one finds nothing untried; one summary.
        Course{"*.lzh", 3, 2,
               {"leftovers", "prepare", "convert 3", "next round", "convert 4", "next round", "convert 5",
                "next round"},
               {kReset, kDeleteWorkFiles}, true, true, false}));

// A start folder that another process holds, or that cannot be locked (here
// it is gone): the run ends after the banner with one line and exit code 4,
// touching nothing.
TEST(SessionCourse, ARefusedStartFolderEndsWithOneLineAndExitCodeFour) {
  struct Case {
    bool busy;
    const char* line;
  };
  for (const Case& c :
       {Case{true, "\u25a0 Une autre session de VORNALE travaille dans ce dossier: rien n'est chang\u00e9."},
        Case{false, "\u25a0 Ce dossier ne peut pas \u00eatre verrouill\u00e9: rien n'est chang\u00e9."}}) {
    SCOPED_TRACE(c.line);
    phases.clear();
    // An archive is on offer, so only the refusal can keep the phases from running.
    archives_found = 1;
    FakePlatform fake("x");
    const int holder = ::open(fake.platform().view.host_current_directory().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(holder, 0);
    if (c.busy) {
      // An flock belongs to the open file description, so this descriptor plays the other run
      // although it lives in the same process.
      ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    } else {
      // With the folder gone there is nothing to lock, which must give the second line and not the
      // busy one.
      std::filesystem::remove_all(fake.root());
    }
    SessionState state;
    run_session(state, fake.platform(), "*.LZH");
    ::close(holder);

    EXPECT_TRUE(state.start_folder_refused);
    EXPECT_EQ(orderly_exit_code(state), 4);
    EXPECT_TRUE(phases.empty());
    // Only the screen reset was issued: the command that deletes work files must not run in a
    // folder that was refused.
    EXPECT_EQ(fake.interpreter().lines, std::vector<std::string>{kReset});
    EXPECT_EQ(screen_line(fake.screen(), 3), c.line);
    EXPECT_FALSE(screen_holds(fake.screen(), "Merci d'utiliser VORNALE et"));
    EXPECT_EQ(fake.screen().foreground(), 7);
  }
}

// A stop signal once the start folder is the run's: the run's files are
// cleared again, the screen stays as the stop left it (no summary, no
// farewell) and the record says what stopped the run and what it spared.
TEST(SessionCourse, AStoppedRunClearsItsFilesAndRecordsTheStop) {
  struct Case {
    const char* what;
    bool while_listing;
    ConversionResult answer;
    SessionState expected;
  };
  ConversionResult at_work;
  at_work.stopped_by_signal = SIGTERM;
  at_work.not_converted = 1;
  at_work.archives_not_started = 4;
  SessionState after_at_work;
  after_at_work.stopped_by_signal = SIGTERM;
  after_at_work.archives_not_converted = 1;
  after_at_work.archives_not_started = 4;
  SessionState after_listing;
  after_listing.stopped_by_signal = SIGHUP;
  const Case cases[] = {{"while an archive was at work", false, at_work, after_at_work},
                        {"while the work list was made", true, {}, after_listing}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    phases.clear();
    archives_found = 6;
    stop_while_listing = c.while_listing;
    conversion_answer = c.answer;
    FakePlatform fake("x");
    SessionState state;
    run_session(state, fake.platform(), "*.LZH");

    const std::vector<std::string> expected_phases =
        c.while_listing ? std::vector<std::string>{"leftovers", "prepare", "leftovers"}
                        : std::vector<std::string>{"leftovers", "prepare", "convert 6", "leftovers"};
    EXPECT_EQ(phases, expected_phases);
    EXPECT_EQ(state.stopped_by_signal, c.expected.stopped_by_signal);
    EXPECT_EQ(state.archives_not_converted, c.expected.archives_not_converted);
    EXPECT_EQ(state.archives_not_started, c.expected.archives_not_started);
    EXPECT_FALSE(screen_holds(fake.screen(), "Fin de session"));
    EXPECT_FALSE(screen_holds(fake.screen(), "Merci d'utiliser VORNALE et"));
  }
  stop_while_listing = false;
  conversion_answer = {};
}

TEST(ResetScreen, ClearsWhatTheCommandLeftInLightGreyOnBlack) {
  FakePlatform fake;
  platform::Console& console = fake.console();
  // Dirties the screen first: other colours, text on the last row, and the escape sequence in
  // mid-screen as it would show without an ANSI driver.
  console.set_colour(14, 2);
  console.locate(25, 1);
  console.print_text("left over");
  console.locate(12, 30);
  console.print_text("\x1b[0m");
  SessionState state;
  reset_screen(fake.platform());

  EXPECT_EQ(fake.interpreter().lines, std::vector<std::string>{kReset});
  const platform::ScreenModel& screen = fake.screen();
  for (int row = 1; row <= platform::kRows; ++row) {
    EXPECT_EQ(screen_line(screen, row), "") << "row " << row;
    // An empty row says nothing about colour, so the last cell is checked too: 0x07 is 7 on 0,
    // where a clear in the old colours, 14 on 2, would leave 0x2E.
    EXPECT_EQ(screen.cell(row, 80).attribute, 0x07) << "row " << row;
  }
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_EQ(screen.background(), 0);
}

}  // namespace
}  // namespace vornale
