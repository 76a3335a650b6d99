#include "command/path_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/sandbox_test_support.h"

namespace command_test {
namespace {

TEST(PathList, SplitsDosAndHostEntries) {
  struct Case {
    const char* list;
    std::vector<std::string_view> entries;
  };
  const Case cases[] = {
      {"C:\\BIN;D:\\TOOLS", {"C:\\BIN", "D:\\TOOLS"}},
      {"/usr/local/bin:/usr/bin", {"/usr/local/bin", "/usr/bin"}},
      {"C:\\BIN:/opt/vornale", {"C:\\BIN", "/opt/vornale"}},  // the start-up appends its folder
      {"/usr/bin:c:\\bin;;C:;\\UTILS", {"/usr/bin", "c:\\bin", "C:", "\\UTILS"}},
      {"", {}},
      {";:", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(command::split_path_list(c.list), c.entries) << c.list;
}

// DOS entries go through the drive map, in the environment the interpreter
// starts with and after PATH; missing folders and unmapped drives are
// skipped; PATH shows what was set.
TEST(PathList, DosEntriesAreSearchedThroughTheDriveMap) {
  Sandbox sandbox("C:\\MISSING;Q:\\BIN;C:\\NOTES.TXT;C:\\BIN");
  sandbox.write("NOTES.TXT", "not a folder");
  sandbox.fake_program("TOOL.EXE", 4);
  EXPECT_EQ(sandbox.run("TOOL").err, "");
  EXPECT_EQ(sandbox.interpreter().errorlevel(), 4);

  sandbox.run("PATH ;");
  EXPECT_EQ(sandbox.run("TOOL").err, "Bad command or file name\r\n");
  sandbox.run("PATH Q:\\;C:\\NOWHERE");
  EXPECT_EQ(sandbox.run("TOOL").err, "Bad command or file name\r\n");
  for (const char* path : {"C:\\BIN", "c:\\bin\\", "\\BIN", "C:\\NOWHERE;C:\\BIN"}) {
    SCOPED_TRACE(path);
    sandbox.interpreter().set_errorlevel(0);
    sandbox.run(std::string("PATH ") + path);
    EXPECT_EQ(sandbox.run("PATH").out, std::string("PATH=") + path + "\r\n");
    EXPECT_EQ(sandbox.run("TOOL").err, "");
    EXPECT_EQ(sandbox.interpreter().errorlevel(), 4);
  }
}

}  // namespace
}  // namespace command_test
