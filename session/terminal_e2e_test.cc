// The built program in a real terminal: a tmux pane of 80x24, the most
// common size, then the same pane grown to 80x25 while a help page waits.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using test_support::run_process;
using test_support::TempDir;

class TmuxPane {
 public:
  explicit TmuxPane(const TempDir& dir) : socket_((dir.path() / "tmux.sock").string()) {}
  ~TmuxPane() { tmux({"kill-server"}); }

  test_support::ProcessResult tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"-u", "-S", socket_});
    return run_process("/usr/bin/tmux", args, "/", {{"TMUX", ""}}, {}, 10);
  }

  std::vector<std::string> lines() const {
    const std::string text = tmux({"capture-pane", "-p", "-t", "t"}).out;
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string row = text.substr(start, end - start);
      while (!row.empty() && row.back() == ' ') row.pop_back();
      rows.push_back(row);
    }
    return rows;
  }

  // Waits up to five seconds for `text` on pane row `row` (1-based).
  bool shows(int row, const std::string& text) const {
    for (int i = 0; i < 100; ++i) {
      const std::vector<std::string> rows = lines();
      if (static_cast<int>(rows.size()) >= row && rows[row - 1].find(text) != std::string::npos) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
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

}  // namespace
