// Programs of the running executable that the interpreter starts in a fork:
// exit codes, signals and output as an exec'd program gives them.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command/process.h"
#include "process/stop_request.h"
#include "tests/support/command_sandbox.h"

namespace command_test {
namespace {

// TOOL.EXE: "exit N", "say WORD", or the way it ends: "segv", "abort", "int".
int tool_entry(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  const std::string word = argc > 2 ? argv[2] : "";
  if (what == "exit") return std::atoi(word.c_str());
  if (what == "say") {
    std::printf("out:%s\n", word.c_str());
    std::fprintf(stderr, "err:%s\n", word.c_str());
    return 0;
  }
  if (what == "segv") std::raise(SIGSEGV);
  if (what == "abort") std::abort();
  if (what == "int") std::raise(SIGINT);  // the break key, sent to the program alone
  return 0;
}

// Copies its standard input to its output after "out:", writes "err" to
// its error.
int echo_entry(int, char**) {
  std::string input;
  char buffer[256];
  ssize_t got;
  while ((got = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0) input.append(buffer, static_cast<std::size_t>(got));
  std::printf("out:%s", input.c_str());
  std::fflush(stdout);
  std::fputs("err", stderr);
  return 0;
}

const dos::BundledProgram kPrograms[] = {{"TOOL.EXE", tool_entry}};

class BundledStart : public ::testing::Test {
 protected:
  BundledStart() : sandbox_(std::nullopt, kPrograms) {
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), sandbox_.host("BIN/TOOL.EXE"));
  }
  Sandbox sandbox_;
};

TEST_F(BundledStart, ExitCodesAndSignalsBecomeTheErrorlevelAsForAnExecdProgram) {
  const struct {
    const char* line;
    int errorlevel;
  } cases[] = {
      {"TOOL exit 3", 3},          {"TOOL exit 0", 0},
      {"TOOL exit -1", 255},       {"TOOL exit 256", 0},
      {"TOOL segv", 128 + SIGSEGV}, {"TOOL abort", 128 + SIGABRT},
  };
  for (const auto& c : cases) {
    sandbox_.interpreter().set_errorlevel(42);
    sandbox_.run(c.line);
    EXPECT_EQ(sandbox_.interpreter().errorlevel(), c.errorlevel) << c.line;
  }
  // The interpreter itself goes on and still ignores nothing it should not.
  EXPECT_EQ(sandbox_.run("ECHO still here").out, "still here\r\n");
  EXPECT_EQ(process::stop_signal(), 0);
}

// A program the break key ended stops the whole run, even when only the
// program was sent the key: nothing more of the line runs.
TEST_F(BundledStart, AProgramTheBreakKeyEndedStopsTheLine) {
  sandbox_.write("WORK/STOP.BAT", "@ECHO OFF\r\nTOOL int\r\nECHO after\r\n");
  const Transcript stopped = sandbox_.run("STOP");
  EXPECT_EQ(stopped.out.find("after"), std::string::npos) << stopped.out;
  EXPECT_EQ(sandbox_.interpreter().errorlevel(), 128 + SIGINT);
  EXPECT_EQ(process::stop_signal(), SIGINT);
  EXPECT_EQ(sandbox_.run("ECHO not run").out, "");
  process::forget_stop();
}

TEST_F(BundledStart, OutputGoesWhereTheLineSends) {
  const Transcript direct = sandbox_.run("TOOL say hi");
  EXPECT_EQ(direct.out, "out:hi\n");
  EXPECT_EQ(direct.err, "err:hi\n");
  EXPECT_EQ(sandbox_.run("TOOL say there >SAID.TXT").out, "");
  EXPECT_EQ(sandbox_.read("WORK/SAID.TXT"), "out:there\n");
}

// The interpreter goes on as soon as a program has written its exit code
// and reaps it later, at the next start or at the end of the line: once a
// line is done, nothing it started is left, in a batch file or alone.
TEST_F(BundledStart, NoProgramOutlivesItsLine) {
  sandbox_.write("WORK/FIVE.BAT", "@ECHO OFF\r\nTOOL exit 7\r\nTOOL exit 7\r\nTOOL exit 7\r\nTOOL exit 7\r\nTOOL exit 3\r\n");
  for (const char* line : {"FIVE", "TOOL exit 7"}) {
    sandbox_.run(line);
    EXPECT_EQ(sandbox_.interpreter().errorlevel(), line[0] == 'F' ? 3 : 7) << line;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << line;
    EXPECT_EQ(errno, ECHILD) << line;
  }
}

// A bundled program and an exec'd one get their three handles as given:
// from descriptors above 2, from the standard ones in another order, and
// NUL for a descriptor that is not open.
TEST(StartedHandles, EachHandleIsTheOneGiven) {
  test_support::TempDir dir;
  const auto file = [&](const char* name, const char* text) {
    test_support::write_file(dir.path() / name, text);
    return ::open((dir.path() / name).c_str(), O_RDWR | O_CLOEXEC);
  };
  const struct {
    const char* what;
    bool on_standard;  // A, B and C are put on 0, 1 and 2 first
    int in, out, err;  // 0-2: A, B or C; -2: not open
    std::string a, b, c;
  } cases[] = {
      {"above 2", false, 0, 1, 2, "in", "out:in", "err"},
      {"one for both", false, 0, 1, 1, "in", "out:inerr", ""},
      {"not open", false, -2, 1, 2, "", "out:", "err"},
      {"in place", true, 0, 1, 2, "in", "out:in", "err"},
      {"crossed", true, 2, 0, 1, "out:in", "err", "in"},
  };
  for (const bool bundled : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (bundled ? ", bundled" : ", exec'd"));
      int fds[3] = {file("A", c.in == 0 ? "in" : ""), file("B", c.in == 1 ? "in" : ""), file("C", c.in == 2 ? "in" : "")};
      int saved[3] = {-1, -1, -1};
      if (c.on_standard) {
        std::fflush(nullptr);
        for (int i = 0; i < 3; ++i) {
          saved[i] = ::dup(i);
          ::dup2(fds[i], i);
          ::close(fds[i]);
          fds[i] = i;
        }
      }
      command::ProgramStart start;
      start.working_directory = dir.path();
      if (bundled) {
        start.program = "/proc/self/exe";
        start.entry = echo_entry;
      } else {
        start.program = "/bin/sh";
        start.arguments = {"-c", "printf 'out:%s' \"$(cat)\"; printf err >&2"};
      }
      start.in = c.in < 0 ? 999 : fds[c.in];
      start.out = fds[c.out];
      start.err = fds[c.err];
      const std::optional<int> code = command::run_program(start);
      command::reap_ending_programs();
      if (c.on_standard) {
        for (int i = 0; i < 3; ++i) {
          ::dup2(saved[i], i);
          ::close(saved[i]);
        }
      } else {
        for (const int fd : fds) ::close(fd);
      }
      EXPECT_EQ(code, std::optional<int>(0));
      EXPECT_EQ(test_support::read_file(dir.path() / "A"), c.a);
      EXPECT_EQ(test_support::read_file(dir.path() / "B"), c.b);
      EXPECT_EQ(test_support::read_file(dir.path() / "C"), c.c);
    }
  }
}

}  // namespace
}  // namespace command_test
