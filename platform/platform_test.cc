/*
 * Runs show_error_report against real files in a temporary directory, with commands and a clock
 * that do nothing, and reads the result back from the console's screen model, so no terminal is
 * needed. The fixture leaves a file open and text on the screen before each report, then checks
 * that the file was written out. The last test covers the process environment instead: it changes
 * COMSPEC and PATH for each case and sets them again at the end.
 */
#include "platform/platform.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>

#include "platform/startup.h"
#include "tests/support/platform_test_view.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Trailing blanks are cut. On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so
// the result is empty.
std::string row_text(const ScreenModel& screen, int row) {
  std::string text;
  for (const Cell& cell : screen.row(row)) text += static_cast<char>(cell.glyph);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

class NoCommands : public CommandRunner {
 public:
  CommandEnd run(std::string_view) override { return {}; }
};

class NoClock : public Clock {
 public:
  float seconds_since_midnight() override { return 0; }
};

class ErrorReportTest : public ::testing::Test {
 protected:
  void report(Console& console, std::string_view message) {
    dos::View view = view_of(dir_.path());
    ProgramFiles files(view);
    files.open_for_writing(2, "VORNALE.XQ0");
    files.write_line(2, "C:\\A.LZH");
    NoCommands commands;
    NoClock clock;
    Platform platform{console, files, commands, clock, view};
    // The cursor is left behind "Traitement" on row 3, so the report's opening empty line only
    // ends that row and the message lands on row 4.
    console.locate(3, 1);
    console.print_text("Traitement");
    // `files` is still alive when the file is read below, so the line must have been written by
    // the report's close_all and not by a destructor.
    show_error_report(platform, message);
    // Every file was closed and its buffered lines written.
    EXPECT_EQ(test_support::read_file(dir_.path() / "VORNALE.XQ0"), "C:\\A.LZH\r\n");
  }
  test_support::TempDir dir_;
};

TEST_F(ErrorReportTest, ShowsTheMessageLineThenWaitsForOneKey) {
  Console console(make_null_display(), make_scripted_keyboard("xy"));
  report(console, "File not found");
  const ScreenModel& screen = console.screen();
  EXPECT_EQ(row_text(screen, 3), "Traitement");
  EXPECT_TRUE(std::regex_match(row_text(screen, 4),
                               std::regex("File not found in module VORNALE  at address [0-9A-F]{4}:[0-9A-F]{4}")))
      << row_text(screen, 4);
  EXPECT_EQ(row_text(screen, 5), "");
  EXPECT_EQ(row_text(screen, 6), "Hit any key to return to system");
  EXPECT_EQ(screen.raw_cursor_row(), 7);
  EXPECT_EQ(screen.cursor_column(), 1);
  // The scripted keyboard discards no typeahead, so "x" answered the prompt and "y" is still
  // there.
  EXPECT_EQ(console.poll_key(), "y");  // exactly one key was taken
}

TEST_F(ErrorReportTest, RedirectedKeyboardGetsNoPrompt) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Console console(make_null_display(), make_keyboard(fds[0]));
  report(console, "Illegal function call");
  const ScreenModel& screen = console.screen();
  EXPECT_EQ(row_text(screen, 4).substr(0, 49), "Illegal function call in module VORNALE  at addre");
  EXPECT_EQ(row_text(screen, 6), "");
  // The report stops after the message on row 4, with neither the empty line nor the prompt.
  EXPECT_EQ(screen.raw_cursor_row(), 5);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(ErrorReport, AddressIsTheSameForTheSameMessage) {
  auto address_of = [](std::string_view message) {
    test_support::TempDir dir;
    dos::View view = view_of(dir.path());
    ProgramFiles files(view);
    NoCommands commands;
    NoClock clock;
    Console console(make_null_display(), make_scripted_keyboard(""));
    Platform platform{console, files, commands, clock, view};
    show_error_report(platform, message);
    // Nothing was printed before, so the empty line takes row 1 and the message row 2. The address
    // is the last nine characters, four digits, a colon and four digits.
    const std::string line = row_text(console.screen(), 2);
    return line.substr(line.size() - 9);
  };
  EXPECT_EQ(address_of("Disk full"), address_of("Disk full"));
}

TEST(SystemEnvironment, SuppliesComspecOnlyWhenMissingAndAppendsToPath) {
  struct Case {
    const char* comspec;
    const char* path;
    std::string expected_comspec;
    std::string expected_path;
  };
  // A null pointer means the variable is unset. An empty PATH must become "/opt/v" with no colon
  // before it, since an empty entry would mean the current directory.
  const Case cases[] = {
      {nullptr, nullptr, "/opt/v/COMMAND.COM", "/opt/v"},
      {nullptr, "/usr/bin:/bin", "/opt/v/COMMAND.COM", "/usr/bin:/bin:/opt/v"},
      {"C:\\DOS\\COMMAND.COM", "", "C:\\DOS\\COMMAND.COM", "/opt/v"},
  };
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const char* old_comspec = std::getenv("COMSPEC");
  // Copied, because the pointer getenv gave may no longer hold the old value once the variable is
  // changed.
  const std::optional<std::string> saved_comspec =
      old_comspec ? std::optional<std::string>(old_comspec) : std::nullopt;
  for (const Case& c : cases) {
    if (c.comspec) ::setenv("COMSPEC", c.comspec, 1); else ::unsetenv("COMSPEC");
    if (c.path) ::setenv("PATH", c.path, 1); else ::unsetenv("PATH");
    supply_system_environment("/opt/v");
    EXPECT_EQ(std::getenv("COMSPEC"), c.expected_comspec);
    EXPECT_EQ(std::getenv("PATH"), c.expected_path);
  }
  ::setenv("PATH", old_path.c_str(), 1);
  if (saved_comspec) ::setenv("COMSPEC", saved_comspec->c_str(), 1); else ::unsetenv("COMSPEC");
  EXPECT_EQ(bundle_directory(), fs::canonical("/proc/self/exe").parent_path());
}

}  // namespace
}  // namespace platform
