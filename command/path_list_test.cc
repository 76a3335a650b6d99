#include "command/path_list.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <string>
#include <vector>

#include "tests/support/command_sandbox.h"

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

// A host folder outside the drives: the name as typed, else any name equal
// to it but for case; names that come or go later are seen at once.
TEST(PathList, HostEntriesMatchNamesInAnyCase) {
  test_support::TempDir host;
  Sandbox sandbox(host.path().string());
  const auto program = [&](const std::string& name, int code) {
    test_support::write_file(host.path() / name, "#!/bin/sh\nexit " + std::to_string(code) + "\n");
    ::chmod((host.path() / name).c_str(), 0755);
  };
  program("Mixed.Exe", 3);
  program("TYPED.EXE", 4);
  // A name as typed comes before another extension in another case.
  program("order.com", 6);
  program("ORDER.EXE", 7);
  const std::pair<const char*, int> found[] = {{"MIXED", 3}, {"mixed.exe", 3}, {"Typed", 4}, {"ORDER", 7}};
  for (const auto& [line, code] : found) {
    sandbox.interpreter().set_errorlevel(0);
    EXPECT_EQ(sandbox.run(line).err, "") << line;
    EXPECT_EQ(sandbox.interpreter().errorlevel(), code) << line;
  }
  EXPECT_EQ(sandbox.run("LATER").err, "Bad command or file name\r\n");
  program("later.com", 5);
  std::filesystem::remove(host.path() / "Mixed.Exe");
  EXPECT_EQ(sandbox.run("LATER").err, "");
  EXPECT_EQ(sandbox.interpreter().errorlevel(), 5);
  EXPECT_EQ(sandbox.run("MIXED").err, "Bad command or file name\r\n");
}

// A host folder searched once is followed by its notices: a program put
// there later, however it comes, is found at the next search, and one taken
// away is not.
TEST(PathList, ProgramsPutInAHostFolderLaterAreFound) {
  test_support::TempDir host, aside;
  Sandbox sandbox(host.path().string());
  const auto script = [](const std::filesystem::path& path, int code) {
    test_support::write_file(path, "#!/bin/sh\nexit " + std::to_string(code) + "\n");
    ::chmod(path.c_str(), 0755);
  };
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> put;
  } ways[] = {
      {"WRITTEN", [&](const std::filesystem::path& to) { script(to, 3); }},
      {"RENAMED", [&](const std::filesystem::path& to) {
         script(aside.path() / "tool", 3);
         std::filesystem::rename(aside.path() / "tool", to);
       }},
      {"LINKED", [&](const std::filesystem::path& to) {
         script(aside.path() / "linked", 3);
         std::filesystem::create_symlink(aside.path() / "linked", to);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    EXPECT_EQ(sandbox.run(way.name).err, "Bad command or file name\r\n");
    way.put(host.path() / (std::string(way.name) + ".EXE"));
    sandbox.interpreter().set_errorlevel(0);
    EXPECT_EQ(sandbox.run(way.name).err, "");
    EXPECT_EQ(sandbox.interpreter().errorlevel(), 3);
    std::filesystem::remove(host.path() / (std::string(way.name) + ".EXE"));
    EXPECT_EQ(sandbox.run(way.name).err, "Bad command or file name\r\n");
  }
}

// A file the host cannot start is passed over, whatever its execute bit
// (FAT and ISO mounts set it on every file): a DOS program lying in the
// current folder leaves the search to go on to PATH.
TEST(PathList, FilesTheHostCannotStartArePassedOver) {
  Sandbox sandbox;
  sandbox.fake_program("TOOL.EXE", 4);
  const std::pair<const char*, std::string> not_here[] = {
      {"a DOS program", std::string("MZ\x90\0\3\0\0\0", 8)},
      {"text", "hello\r\n"},
      {"empty", ""},
      {"ELF cut short", "\x7F" "EL"},
  };
  for (const auto& [what, bytes] : not_here) {
    SCOPED_TRACE(what);
    sandbox.write("WORK/TOOL.EXE", bytes);
    ::chmod(sandbox.host("WORK/TOOL.EXE").c_str(), 0755);
    sandbox.interpreter().set_errorlevel(0);
    EXPECT_EQ(sandbox.run("TOOL").err, "");
    EXPECT_EQ(sandbox.interpreter().errorlevel(), 4);
    // Alone, it is no program at all.
    EXPECT_EQ(sandbox.run("WORK\\TOOL").err, "Bad command or file name\r\n");
  }
  // A script or an ELF executable in the current folder comes first.
  sandbox.write("WORK/TOOL.EXE", "#!/bin/sh\nexit 6\n");
  ::chmod(sandbox.host("WORK/TOOL.EXE").c_str(), 0755);
  EXPECT_EQ(sandbox.run("TOOL").err, "");
  EXPECT_EQ(sandbox.interpreter().errorlevel(), 6);
  std::filesystem::copy_file("/bin/true", sandbox.host("WORK/TOOL.EXE"),
                             std::filesystem::copy_options::overwrite_existing);
  ::chmod(sandbox.host("WORK/TOOL.EXE").c_str(), 0755);
  sandbox.interpreter().set_errorlevel(9);
  EXPECT_EQ(sandbox.run("TOOL").err, "");
  EXPECT_EQ(sandbox.interpreter().errorlevel(), 0);
}

}  // namespace
}  // namespace command_test
