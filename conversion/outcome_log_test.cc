/*
 * Checks the log from its text to the file: first the JSON line built for an entry, then opening,
 * reserving and appending on real paths. The file tests pass one descriptor from open_log to the
 * later calls and close it themselves.
 */
#include "conversion/outcome_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace vornale {
namespace {

namespace fs = std::filesystem;

TEST(OutcomeLog, EachOutcomeIsOneJsonLine) {
  constexpr std::time_t kTime = 1798000000;  // 2026-12-23T04:26:40Z
  LogEntry converted{kTime, true, "/srv/a b.lzh", 120, "/srv/a b.zip", 150, "932", ""};
  // The lone E9 is not UTF-8, so the line carries lzh_bytes as well; the empty ZIP path, the size
  // -1 and the empty code page come out as null.
  LogEntry kept{kTime, false, "/srv/caf\xE9.lzh", 40, "", -1, "", "CRC error in DOCS/\xC3\xA9t\xC3\xA9.TXT"};
  struct Case {
    const char* what;
    LogEntry entry;
    const char* line;
  };
  const Case cases[] = {
      {"converted", converted,
       "{\"time\":\"2026-12-23T04:26:40Z\",\"result\":\"converted\",\"lzh\":\"/srv/a b.lzh\",\"lzh_size\":120,"
       "\"zip\":\"/srv/a b.zip\",\"zip_size\":150,\"code_page\":\"932\"}\n"},
      {"kept, its name not UTF-8, no ZIP, no code page", kept,
       "{\"time\":\"2026-12-23T04:26:40Z\",\"result\":\"kept\",\"lzh\":\"/srv/caf\xEF\xBF\xBD.lzh\","
       "\"lzh_bytes\":\"/srv/caf\\u00e9.lzh\",\"lzh_size\":40,\"zip\":null,\"zip_size\":null,\"code_page\":null,"
       "\"reason\":\"CRC error in DOCS/\xC3\xA9t\xC3\xA9.TXT\"}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(log_line(c.entry), c.line);
  }
}

TEST(OutcomeLog, TheUsersFileIsAppendedToNeverTruncatedAndRefusedWhenItCannotBe) {
  test_support::TempDir dir;
  const fs::path log = dir.path() / "runs.log";
  test_support::write_file(log, "an earlier line\n");
  std::string problem;
  const int fd = open_log(log.string(), problem);
  ASSERT_GE(fd, 0) << problem;
  int error = 0;
  // For these 10 characters the room is 65536 + 24 * 10 = 65776 bytes. It is reserved without
  // changing the file's size, so the exact comparison below still holds.
  EXPECT_TRUE(reserve_log_room(fd, room_for_line("/srv/a.lzh"), error)) << error;
  EXPECT_TRUE(append_log_line(fd, "{\"result\":\"kept\"}\n", error));
  ::close(fd);
  EXPECT_EQ(test_support::read_file(log), "an earlier line\n{\"result\":\"kept\"}\n");

  fs::create_directory(dir.path() / "folder");
  ::mkfifo((dir.path() / "pipe").c_str(), 0600);
  // None of these can be opened for writing: a folder, a file whose parent is missing, and a pipe
  // without a reader, which fails at once instead of waiting because the open is non-blocking.
  for (const char* name : {"folder", "missing/runs.log", "pipe"}) {
    SCOPED_TRACE(name);
    const std::string path = (dir.path() / name).string();
    EXPECT_EQ(open_log(path, problem), -1);
    EXPECT_EQ(problem.rfind("cannot open the log " + path + " for appending: ", 0), 0u) << problem;
  }
}

TEST(OutcomeLog, ALineThatCannotBeWrittenWholeIsSaid) {
  std::string problem;
  const int fd = open_log("/dev/full", problem);
  if (fd < 0) GTEST_SKIP() << problem;
  int error = 0;
  EXPECT_TRUE(reserve_log_room(fd, 100, error)) << "a device reserves nothing: the write tells";
  EXPECT_FALSE(append_log_line(fd, "{}\n", error));
  // /dev/full can be opened but refuses each write for lack of room, so the errno of the write
  // comes back; 0 would mean a short write.
  EXPECT_EQ(error, ENOSPC);
  ::close(fd);
}

}  // namespace
}  // namespace vornale
