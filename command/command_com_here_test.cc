// COMMAND.COM run in the calling process for one /C line: its output and
// that of the programs it starts reach the sink in order, its environment is
// its own, it reports where it left the working directory, and the break
// key ends it before its next command.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "command/command_com.h"
#include "dos/directory_cache.h"
#include "run/run_names.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

class CollectingSink : public dos::OutputSink {
 public:
  void write(std::string_view bytes) override { text += bytes; }
  std::string text;
};

int g_break_polls_left = -1;  // below 0: never pressed

bool break_after_polls() { return g_break_polls_left >= 0 && g_break_polls_left-- == 0; }

class CommandComHere : public ::testing::Test {
 protected:
  CommandComHere() : old_cwd_(fs::current_path()) {
    fs::create_directories(temp_.path() / "WORK" / "SUB");
    fs::create_directories(temp_.path() / "BIN");
    std::string problem;
    drives_ = *dos::DriveMap::parse("C=" + temp_.path().string(), problem);
    environment_ = {"PATH=" + (temp_.path() / "BIN").string(), "KEPT=1"};
    g_break_polls_left = -1;
  }
  ~CommandComHere() override { fs::current_path(old_cwd_); }

  dos::InterpreterResult run(std::string_view line) {
    fs::current_path(fs::canonical(temp_.path() / "WORK"));
    dos::InterpreterRun run;
    run.line = line;
    run.environment = &environment_;
    run.drives = &drives_;
    run.folders = &dos::directory_cache(run::process_run_names());
    run.working_directory = fs::current_path();
    run.output = &sink_;
    run.break_pressed = break_after_polls;
    return command::command_com_here(run);
  }

  void program(const std::string& name, const std::string& script) {
    const fs::path where = temp_.path() / "BIN" / name;
    test_support::write_file(where, "#!/bin/sh\n" + script);
    ::chmod(where.c_str(), 0755);
  }

  fs::path old_cwd_;
  test_support::TempDir temp_;
  dos::DriveMap drives_;
  std::vector<std::string> environment_;
  CollectingSink sink_;
};

TEST_F(CommandComHere, OutputOfTheLineAndItsProgramsReachesTheSinkInOrder) {
  test_support::write_file(temp_.path() / "BIN" / "SAY.BAT",
                           "@ECHO OFF\r\nECHO before\r\nTELL out\r\nNOSUCH\r\nECHO after\r\n");
  program("TELL.EXE", "printf '%s\\r\\n' \"$1\"; printf 'to err\\r\\n' >&2; exit 3\n");
  const dos::InterpreterResult result = run("SAY");
  EXPECT_EQ(sink_.text, "before\r\nout\r\nto err\r\nBad command or file name\r\nafter\r\n");
  EXPECT_EQ(result.exit_code, 3);

  sink_.text.clear();
  run("TELL file >OUT.TXT");  // a redirection still goes to its file
  EXPECT_EQ(sink_.text, "to err\r\n");
  EXPECT_EQ(test_support::read_file(temp_.path() / "WORK" / "OUT.TXT"), "file\r\n");
}

TEST_F(CommandComHere, EnvironmentIsItsOwnAndTheDirectoryIsReported) {
  const std::vector<std::string> given = environment_;
  run("SET KEPT=");
  run("PATH C:\\NOWHERE");
  EXPECT_EQ(environment_, given);
  run("SET >ENV.TXT");
  const std::string seen = test_support::read_file(temp_.path() / "WORK" / "ENV.TXT");
  EXPECT_NE(seen.find("KEPT=1\r\n"), std::string::npos) << seen;
  EXPECT_EQ(std::getenv("KEPT"), nullptr);

  const dos::InterpreterResult moved = run("CD SUB");
  EXPECT_EQ(moved.final_directory, fs::canonical(temp_.path() / "WORK" / "SUB"));
  EXPECT_EQ(fs::current_path(), moved.final_directory);
  EXPECT_EQ(run("CD \\NOWHERE").final_directory, fs::canonical(temp_.path() / "WORK"));
}

TEST_F(CommandComHere, TheBreakKeyEndsTheLineBeforeItsNextCommand) {
  test_support::write_file(temp_.path() / "WORK" / "STEPS.BAT",
                           "@ECHO one\r\n@ECHO two\r\n@ECHO three\r\n");
  // Polled before the line, then before and in each batch line: pressed
  // while the second one runs.
  g_break_polls_left = 5;
  const dos::InterpreterResult result = run("STEPS");
  EXPECT_EQ(sink_.text, "one\r\ntwo\r\n");
  EXPECT_EQ(result.exit_code, 128 + SIGINT);
}

}  // namespace
