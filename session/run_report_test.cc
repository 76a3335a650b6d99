/*
 * Checks the report's exact text and the exit code on session records filled by hand, with no run
 * behind them. A table goes through the ways a run can end, and a second test builds a long list
 * of names that need escaping.
 */
#include "session/run_report.h"

#include <gtest/gtest.h>

#include <csignal>

#include <string>

namespace vornale {
namespace {

TEST(RunReport, NamesWhatWasKeptThenCountsAndSaysWhatStoppedOrWasLost) {
  struct Case {
    const char* what;
    int kept;
    int total;
    bool stopped;
    int not_started;
    int lines_lost;
    int log_error;
    const char* count;  // the lines after the kept ones
  };
  const Case cases[] = {
      {"everything converted", 0, 5, false, 0, 0, 0, ""},
      {"some kept", 2, 2000, false, 0, 0, 0, "vornale: 2 of 2000 archives kept\n"},
      {"the one archive kept", 1, 1, false, 0, 0, 0, "vornale: 1 of 1 archive kept\n"},
      {"stopped with nothing kept", 0, 40, true, 31, 0, 0,
       "vornale: 0 of 40 archives kept, 31 not started: the run was stopped\n"},
      {"stopped after a kept one", 1, 40, true, 20, 0, 0,
       "vornale: 1 of 40 archives kept, 20 not started: the run was stopped\n"},
      {"log lines lost", 0, 3, false, 0, 2, ENOSPC,
       "vornale: the log /var/log/v.log is incomplete: 2 lines could not be written (No space left on device)\n"},
      {"a log line written in part", 0, 3, false, 0, 1, 0,
       "vornale: the log /var/log/v.log is incomplete: 1 line could not be written (written in part)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SessionState state;
    state.archive_total = c.total;
    // The report only asks whether this is 0, so the signal chosen doesn't show in the expected
    // text.
    state.stopped_by_signal = c.stopped ? SIGTERM : 0;
    state.archives_not_started = c.not_started;
    state.log_path = "/var/log/v.log";
    state.log_lines_lost = c.lines_lost;
    state.log_error = c.log_error;
    // Expected lines are joined in the order of the add calls, so the comparison fixes that order
    // too; the blank in each name must come out unescaped.
    std::string kept;
    for (int i = 0; i < c.kept; ++i) {
      const std::string name = "/srv/lzh/bad " + std::to_string(i) + ".lzh";
      state.kept_archives.add(name, "CRC error in F.TXT");
      kept += "vornale: kept " + name + ": CRC error in F.TXT\n";
    }
    EXPECT_EQ(run_report(state), kept + c.count);
    // No row both keeps archives and loses log lines: a 3 passed in must stay 3, and the two log
    // rows must turn 0 into 3.
    const int code = c.kept > 0 ? 3 : 0;
    EXPECT_EQ(report_after_screen(state, code), c.lines_lost > 0 ? 3 : code);
  }
}

TEST(RunReport, AThousandsLongListIsWhole) {
  SessionState state;
  constexpr int kKept = 20000;
  state.archive_total = kKept;
  for (int i = 0; i < kKept; ++i)
    state.kept_archives.add("/srv/lzh/" + std::to_string(i) + "\n\xE9.lzh", "not an LZH archive");
  const std::string report = run_report(state);
  // The newline in the name comes out as a backslash and n, and byte 0xE9 as octal 351 (3*64 + 5*8
  // + 1 = 233).
  const std::string last =
      "vornale: kept /srv/lzh/19999\\n\\351.lzh: not an LZH archive\nvornale: 20000 of 20000 archives kept\n";
  EXPECT_TRUE(report.ends_with(last)) << report.substr(report.size() - last.size());
  std::size_t lines = 0;
  for (const char c : report) lines += c == '\n';
  // 20000 kept lines and the count line make 20001; a newline left raw in a name would raise the
  // number.
  EXPECT_EQ(lines, kKept + 1u);
}

}  // namespace
}  // namespace vornale
