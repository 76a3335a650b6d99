// The built program in a real terminal: a tmux pane of 80x24, the most
// common size, then the same pane resized while a help page waits and while
// a tool works, and the terminal the run hands back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::run_process;
using test_support::TempDir;

// Runs the built program inside a private tmux server and checks what its pane shows. TmuxPane
// sends each tmux command as a process of its own to one socket in a temporary folder, start opens
// the session "t", and shows polls the captured rows until a text appears. The tests follow one
// path: start, wait for a text, then press keys or resize, and wait again, since the program
// redraws in its own time. The pane is declared after the folder holding its socket, so it is
// destroyed first and can still reach the server to end it.
class TmuxPane {
 public:
  explicit TmuxPane(const TempDir& dir) : socket_((dir.path() / "tmux.sock").string()) {}
  ~TmuxPane() { tmux({"kill-server"}); }

  test_support::ProcessResult tmux(std::vector<std::string> args) const {
    // tmux reads its global options before the command word, so they go in front: -u for UTF-8,
    // which "Écran" needs, and -S for a server apart from the user's own.
    args.insert(args.begin(), {"-u", "-S", socket_});
    return run_process("/usr/bin/tmux", args, "/", {{"TMUX", ""}}, {}, 10);
  }

  std::vector<std::string> lines() const {
    const std::string text = tmux({"capture-pane", "-p", "-t", "t"}).out;
    std::vector<std::string> rows;
    std::size_t start = 0;
    // Only rows ended by a newline count, so a capture that printed nothing gives no rows at all.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      // Trailing blanks go, so tests can compare whole rows exactly and a blank row is "".
      std::string row = text.substr(start, end - start);
      while (!row.empty() && row.back() == ' ') row.pop_back();
      rows.push_back(row);
    }
    return rows;
  }

  // Waits up to five seconds for `text` on pane row `row` (1-based; 0: any
  // row) and for every row to be free of `absent`.
  bool shows(int row, const std::string& text, const std::string& absent = "\x01") const {
    for (int i = 0; i < 100; ++i) {
      const std::vector<std::string> rows = lines();
      // Both must hold in one and the same capture. `absent` is looked for on every row, even when
      // `text` is tied to one; its default is a control character that a captured screen does not
      // hold.
      bool found = false, clean = true;
      for (int r = 1; r <= static_cast<int>(rows.size()); ++r) {
        if ((row == 0 || r == row) && rows[r - 1].find(text) != std::string::npos) found = true;
        if (rows[r - 1].find(absent) != std::string::npos) clean = false;
      }
      if (found && clean) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The pane runs `script` with sh in `folder`, the program named $VORNALE.
  test_support::ProcessResult start(int columns, int rows, const fs::path& folder, const std::string& script,
                                    const std::vector<std::string>& environment = {}) const {
    std::vector<std::string> args = {"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows),
                                     "-s", "t", "env", "-u", "COMSPEC", "TERM=xterm-256color",
                                     "VORNALE_DRIVES=C=" + folder.string(),
                                     "VORNALE=" + (test_support::bin_dir() / "vornale").string()};
    // These must stand before "sh": env takes the first word without "=" as the command to run.
    args.insert(args.end(), environment.begin(), environment.end());
    args.insert(args.end(), {"sh", "-c", "cd '" + folder.string() + "' && " + script});
    return tmux(args);
  }

 private:
  std::string socket_;
};

TEST(VornaleInATerminal, An80x24PaneShowsTheRowsAroundTheCursorThenAllOnceItGrows) {
  if (!test_support::have_command("tmux")) GTEST_SKIP() << "no tmux";
  TempDir drive;
  TempDir dir;
  TmuxPane pane(dir);
  const auto dump = dir.path() / "screen.txt";
  // sh gets the program's path as $0 and replaces itself with it, so the session closes when the
  // program ends. That is why the end of this test waits for the dump file and not for a text in
  // the pane.
  auto started = pane.tmux({"new-session", "-d", "-x", "80", "-y", "24", "-s", "t", "env", "-u", "COMSPEC",
                            "TERM=xterm-256color", "VORNALE_DRIVES=C=" + drive.path().string(),
                            "VORNALE_SCREEN=" + dump.string(),
                            "sh", "-c", "cd '" + drive.path().string() + "' && exec \"$0\"",
                            (test_support::bin_dir() / "vornale").string()});
  ASSERT_EQ(started.exit_code, 0) << started.err;

  // Page 1 of the help waits on row 25: rows 3 to 25 fit above the notice.
  ASSERT_TRUE(pane.shows(23, "Tapez une touche...")) << testing::PrintToString(pane.lines());
  std::vector<std::string> rows = pane.lines();
  ASSERT_EQ(rows.size(), 24u);
  // Index 21 is pane row 22. With the first two screen rows cut off, it shows screen row 24; at 25
  // rows the same text is found at index 23.
  EXPECT_EQ(rows[21], std::string(69, ' ') + "Page 1 de 3");
  EXPECT_EQ(rows[23], "Écran de 80x25 requis: ce terminal fait 80x24");

  ASSERT_EQ(pane.tmux({"resize-window", "-t", "t", "-x", "80", "-y", "25"}).exit_code, 0);
  ASSERT_TRUE(pane.shows(25, "Tapez une touche...")) << testing::PrintToString(pane.lines());
  rows = pane.lines();
  EXPECT_EQ(rows[0], "   V O R N A L E   Version 1.00 par Équipe Vornale.");
  EXPECT_EQ(rows[23], std::string(69, ' ') + "Page 1 de 3");

  // Three keys turn the three pages; the run ends and leaves its dump.
  for (int page = 1; page <= 3; ++page) pane.tmux({"send-keys", "-t", "t", "x"});
  for (int i = 0; i < 100 && !std::filesystem::exists(dump); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(std::filesystem::exists(dump));
}

TEST(VornaleInATerminal, AResizeWhileAToolWorksIsDrawnAtOnceAndTheEndLeavesNoNotice) {
  if (!test_support::have_command("tmux")) GTEST_SKIP() << "no tmux";
  TempDir drive;
  TempDir dir;
  TmuxPane pane(dir);
  // An LHA.EXE found before the bundled one: silent until the test says go.
  const fs::path tools = dir.path() / "tools";
  fs::create_directory(tools);
  test_support::write_file(tools / "LHA.EXE",
                           "#!/bin/sh\nprintf 'Extracting slowly ...'\n"
                           "while [ ! -e \"$GO\" ]; do sleep 0.05; done\nprintf ' ok\\r\\n'\nexit 1\n");
  fs::permissions(tools / "LHA.EXE", fs::perms::owner_all);
  test_support::write_file(drive.path() / "A.LZH", "not read");
  const fs::path go = dir.path() / "go";
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  auto started = pane.start(80, 24, drive.path(), "\"$VORNALE\" A.LZH; echo \"EXIT=$?\"; exec sleep 60",
                            {"PATH=" + tools.string() + ":" + path, "GO=" + go.string()});
  ASSERT_EQ(started.exit_code, 0) << started.err;
  ASSERT_TRUE(pane.shows(0, "Extracting slowly ...")) << testing::PrintToString(pane.lines());
  ASSERT_TRUE(pane.shows(24, "Écran de 80x25 requis: ce terminal fait 80x24"));

  struct Step {
    int columns, rows;
    int row;
    const char* text;  // on that row once the screen followed
    const char* absent;
  };
  const Step steps[] = {
      {120, 40, 1, "   V O R N A L E   Version 1.00", "requis"},
      {60, 18, 18, "Écran de 80x25 requis: ce terminal fait 60x18", "80x24"},
      {80, 25, 1, "   V O R N A L E   Version 1.00", "requis"},
      {80, 24, 24, "Écran de 80x25 requis: ce terminal fait 80x24", "60x18"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.columns) + "x" + std::to_string(step.rows));
    ASSERT_EQ(pane.tmux({"resize-window", "-t", "t", "-x", std::to_string(step.columns), "-y",
                         std::to_string(step.rows)}).exit_code, 0);
    EXPECT_TRUE(pane.shows(step.row, step.text, step.absent)) << testing::PrintToString(pane.lines());
    EXPECT_TRUE(pane.shows(0, "Extracting slowly ...")) << testing::PrintToString(pane.lines());
  }
  EXPECT_FALSE(fs::exists(go));  // all of it while the tool still worked

  test_support::write_file(go, "");
  ASSERT_TRUE(pane.shows(0, "EXIT=3")) << testing::PrintToString(pane.lines());
  // Under the farewell come the archive kept, with why, its count, then the
  // shell's line, and no notice is left.
  const std::vector<std::string> rows = pane.lines();
  ASSERT_EQ(rows.size(), 24u);
  for (const std::string& row : rows) EXPECT_EQ(row.find("requis"), std::string::npos) << row;
  std::size_t farewell = 0;
  while (farewell < rows.size() && rows[farewell].find("plaisir") == std::string::npos) ++farewell;
  ASSERT_LT(farewell + 2, rows.size()) << testing::PrintToString(rows);
  EXPECT_EQ(rows[farewell + 1], "");
  EXPECT_EQ(rows[farewell + 2].rfind("vornale: kept " + (drive.path() / "A.LZH").string(), 0), 0u)
      << testing::PrintToString(rows);
  std::size_t exit_row = farewell;
  while (exit_row < rows.size() && rows[exit_row] != "EXIT=3") ++exit_row;
  ASSERT_LT(exit_row, rows.size());
  EXPECT_EQ(rows[exit_row - 1], "vornale: 1 of 1 archive kept");
}

TEST(VornaleInATerminal, CtrlCAtAHelpPageEndsTheRunWith130AndGivesTheTerminalBack) {
  if (!test_support::have_command("tmux")) GTEST_SKIP() << "no tmux";
  TempDir drive;
  TempDir dir;
  TmuxPane pane(dir);
  // Both files lie outside the drive, which must be empty at the end.
  const std::string before = (dir.path() / "before").string(), after = (dir.path() / "after").string();
  // stty -g prints all the terminal settings as one line, so comparing two files shows any setting
  // not restored.
  auto started = pane.start(80, 25, drive.path(),
                            "stty -g > '" + before + "'; \"$VORNALE\"; echo \"EXIT=$?\"; stty -g > '" + after +
                                "'; exec sleep 60");
  ASSERT_EQ(started.exit_code, 0) << started.err;
  ASSERT_TRUE(pane.shows(25, "Tapez une touche...")) << testing::PrintToString(pane.lines());
  pane.tmux({"send-keys", "-t", "t", "x"});
  // Waiting for page 2 makes sure that the first key was taken before Ctrl-C is sent.
  ASSERT_TRUE(pane.shows(24, "Page 2 de 3")) << testing::PrintToString(pane.lines());
  pane.tmux({"send-keys", "-t", "t", "C-c"});
  // 130 is the shell convention for an interrupt: 128 plus 2, the number of SIGINT.
  ASSERT_TRUE(pane.shows(0, "EXIT=130")) << testing::PrintToString(pane.lines());
  // The shell makes the file before stty writes its line into it.
  for (int i = 0; i < 100 && (!fs::exists(after) || test_support::read_file(after).empty()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(test_support::read_file(after), test_support::read_file(before));
  EXPECT_TRUE(fs::is_empty(drive.path()));
}

// Ctrl+C while a tool works reaches the tool and the program alike: the run
// stops there, no later archive is begun, the terminal gets its modes back
// and the shell sees 130. The shell catches SIGINT, as a user's shell does.
TEST(VornaleInATerminal, CtrlCWhileAToolWorksStopsTheRunAndGivesTheTerminalBack) {
  if (!test_support::have_command("tmux")) GTEST_SKIP() << "no tmux";
  TempDir drive;
  TempDir dir;
  TmuxPane pane(dir);
  // An LHA.EXE found before the bundled one, that works until it is stopped.
  const fs::path tools = dir.path() / "tools";
  fs::create_directory(tools);
  test_support::write_file(tools / "LHA.EXE", "#!/bin/sh\nprintf 'Extracting slowly ...'\nwhile :; do sleep 0.05; done\n");
  fs::permissions(tools / "LHA.EXE", fs::perms::owner_all);
  test_support::write_file(drive.path() / "A.LZH", "not read");
  test_support::write_file(drive.path() / "B.LZH", "not read either");
  const std::string before = (dir.path() / "before").string(), after = (dir.path() / "after").string();
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  auto started = pane.start(80, 25, drive.path(),
                            "trap 'true' INT; stty -g > '" + before + "'; \"$VORNALE\" '*.LZH'; echo \"EXIT=$?\"; stty -g > '" +
                                after + "'; exec sleep 60",
                            {"PATH=" + tools.string() + ":" + path});
  ASSERT_EQ(started.exit_code, 0) << started.err;
  ASSERT_TRUE(pane.shows(0, "Extracting slowly ...")) << testing::PrintToString(pane.lines());
  pane.tmux({"send-keys", "-t", "t", "C-c"});
  ASSERT_TRUE(pane.shows(0, "EXIT=130")) << testing::PrintToString(pane.lines());
  for (const std::string& row : pane.lines()) EXPECT_EQ(row.find("B.LZH"), std::string::npos) << row;
  for (int i = 0; i < 100 && (!fs::exists(after) || test_support::read_file(after).empty()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(test_support::read_file(after), test_support::read_file(before));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(drive.path())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"A.LZH", "B.LZH"}));
  EXPECT_EQ(test_support::read_file(drive.path() / "A.LZH"), "not read");
}

}  // namespace
