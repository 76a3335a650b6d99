#include "platform/interpreter_runner.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "command/command_com.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "process/stop_request.h"
#include "tests/support/platform_test_view.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A stand-in interpreter: shows its arguments, follows "cd DIR" and reports
// its final directory as the real one does.
constexpr const char* kFakeInterpreter =
    "#!/bin/sh\n"
    "printf '%s|%s|%s\\r\\n' \"$#\" \"$1\" \"$2\"\n"
    "case \"$2\" in \"cd \"*) cd \"${2#cd }\" || exit 1 ;; esac\n"
    "printf '%s' \"$PWD\" > \"/proc/self/fd/$VORNALE_CWD_FD\"\n";

// The row's text without trailing blanks. On a blank row find_last_not_of gives npos, and adding 1
// wraps it to 0, so the result is empty.
std::string row_text(const ScreenModel& screen, int row) {
  std::string text;
  for (const Cell& cell : screen.row(row)) text += static_cast<char>(cell.glyph);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The interpreter starts no program without exec here: this test program
// sets no table of bundled programs.
const dos::BundledProgram kBundled[] = {
    {"COMMAND.COM", command::command_com_main, command::command_com_here}};

class NoClock : public Clock {
 public:
  float seconds_since_midnight() override { return 0; }
};

class InterpreterRunnerTest : public ::testing::Test {
 protected:
  // old_cwd_ is the first member, so it is read before the body moves the process into the
  // temporary directory.
  InterpreterRunnerTest() : old_cwd_(fs::current_path()), view_(view_of(dir_.path())) {
    fs::create_directory(dir_.path() / "SUB");
    if (const char* comspec = std::getenv("COMSPEC")) old_comspec_ = comspec;
    fs::current_path(dir_.path());
  }
  ~InterpreterRunnerTest() override {
    // The destructor's body runs before the members are destroyed, so the process has left the
    // temporary directory by the time dir_ goes.
    fs::current_path(old_cwd_);
    if (old_comspec_) ::setenv("COMSPEC", old_comspec_->c_str(), 1); else ::unsetenv("COMSPEC");
  }

  // The mode decides whether the script can be executed: 0644 gives a file that exists but cannot
  // start.
  void install(const fs::path& where, mode_t mode = 0755) {
    test_support::write_file(where, kFakeInterpreter);
    ::chmod(where.c_str(), mode);
  }

  fs::path old_cwd_;
  // Empty when COMSPEC was not set at all, which the destructor restores by unsetting it rather
  // than by setting an empty value.
  std::optional<std::string> old_comspec_;
  test_support::TempDir dir_;
  dos::View view_;
  Console console_{make_null_display(), make_scripted_keyboard("")};
};

TEST_F(InterpreterRunnerTest, RunsSlashCLineWritesItsOutputAtTheCursorAndTakesItsDirectory) {
  install(dir_.path() / "fake.sh");
  ::setenv("COMSPEC", (dir_.path() / "fake.sh").c_str(), 1);
  auto runner = make_interpreter_runner(console_, view_);
  console_.locate(5, 10);
  runner->run("cd SUB");
  // Output starts at column 10, hence nine blanks. The 2 is the script's argument count: "/C" and
  // the whole line as one argument, its space included.
  EXPECT_EQ(row_text(console_.screen(), 5), std::string(9, ' ') + "2|/C|cd SUB");
  EXPECT_EQ(console_.screen().raw_cursor_row(), 6);
  EXPECT_EQ(console_.screen().cursor_column(), 1);
  EXPECT_EQ(view_.current_directory(), "C:\\SUB");
  // The temporary path may itself lead through a link, while the current directory is reported
  // resolved, so the expected side is made canonical.
  EXPECT_EQ(fs::current_path(), fs::canonical(dir_.path() / "SUB"));

  runner->run("cd ..");  // the next command starts where the last one ended
  EXPECT_EQ(view_.current_directory(), "C:\\");
}

TEST_F(InterpreterRunnerTest, TheBundledInterpreterKeepsNothingOfALineButTheDirectory) {
  // This executable as COMMAND.COM: the runner calls the interpreter here.
  fs::create_symlink(fs::read_symlink("/proc/self/exe"), dir_.path() / "COMMAND.COM");
  ::setenv("COMSPEC", (dir_.path() / "COMMAND.COM").c_str(), 1);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("VORNALE_DRIVES", ("C=" + dir_.path().string()).c_str(), 1);
  auto runner = make_interpreter_runner(console_, view_, kBundled);
  runner->run("ECHO hi");
  EXPECT_EQ(row_text(console_.screen(), 1), "hi");
  // SET and PATH change only the environment made for their own line. The later SET must show
  // neither change, while the CD between them must last.
  runner->run("SET VORNALE_LEAK=yes");
  runner->run("PATH C:\\NOWHERE");
  runner->run("CD SUB");
  EXPECT_EQ(view_.current_directory(), "C:\\SUB");
  // The relative name lands in SUB, because the directory left by the previous line is where this
  // one starts.
  runner->run("SET >ENV.TXT");
  const std::string environment = test_support::read_file(dir_.path() / "SUB" / "ENV.TXT");
  ::unsetenv("VORNALE_DRIVES");
  EXPECT_FALSE(environment.find("VORNALE_LEAK") != std::string::npos) << environment;
  EXPECT_TRUE(environment.find("PATH=" + path + "\r\n") != std::string::npos) << environment;
  EXPECT_EQ(std::getenv("VORNALE_LEAK"), nullptr);
  EXPECT_EQ(std::getenv("PATH"), path);
}

// The programs of a line hear that their output is watched while the screen
// is drawn as it comes, and never from a transcript, whatever the run was
// started with.
// The process stands in the view's folder after every line run here, when
// the line moved it, stayed, or the program moved both meanwhile; a COMSPEC
// changed between lines is the interpreter of the next one.
TEST_F(InterpreterRunnerTest, TheProcessStandsWhereTheViewIsAfterEachLineRunHere) {
  fs::create_symlink(fs::read_symlink("/proc/self/exe"), dir_.path() / "COMMAND.COM");
  ::setenv("COMSPEC", (dir_.path() / "COMMAND.COM").c_str(), 1);
  ::setenv("VORNALE_DRIVES", ("C=" + dir_.path().string()).c_str(), 1);
  const fs::path top = fs::canonical(dir_.path());
  auto runner = make_interpreter_runner(console_, view_, kBundled);
  const struct {
    const char* line;
    const char* dos_folder;
    fs::path host_folder;
  } lines[] = {
      {"ECHO stays", "C:\\", top},
      {"CD SUB", "C:\\SUB", top / "SUB"},
      {"ECHO stays >SAID.TXT", "C:\\SUB", top / "SUB"},
      {"CD ..", "C:\\", top},
      {"CD NOWHERE", "C:\\", top},
      {"CD SUB", "C:\\SUB", top / "SUB"},
  };
  for (const auto& line : lines) {
    runner->run(line.line);
    EXPECT_EQ(view_.current_directory(), line.dos_folder) << line.line;
    EXPECT_EQ(fs::current_path(), line.host_folder) << line.line;
  }
  EXPECT_TRUE(fs::exists(top / "SUB" / "SAID.TXT"));
  // The program goes back to the top, its view with it, as a failed run's
  // clearing does: the next line starts there.
  fs::current_path("/");
  ASSERT_EQ(view_.follow_host_directory(top), dos::Error::none);
  runner->run("ECHO back >BACK.TXT");
  EXPECT_TRUE(fs::exists(top / "BACK.TXT"));
  EXPECT_EQ(fs::current_path(), top);

  install(dir_.path() / "fake.sh");
  ::setenv("COMSPEC", (dir_.path() / "fake.sh").c_str(), 1);
  runner->run("cd SUB");
  ::unsetenv("VORNALE_DRIVES");
  bool shown = false;
  for (int row = 0; row < 25; ++row) shown = shown || row_text(console_.screen(), row).find("2|/C|cd SUB") != std::string::npos;
  EXPECT_TRUE(shown);
  EXPECT_EQ(view_.current_directory(), "C:\\SUB");
  EXPECT_EQ(fs::current_path(), top / "SUB");
}

TEST_F(InterpreterRunnerTest, ProgramsHearThatTheirOutputIsWatchedOnlyWhileTheScreenIsDrawn) {
  fs::create_symlink(fs::read_symlink("/proc/self/exe"), dir_.path() / "COMMAND.COM");
  ::setenv("COMSPEC", (dir_.path() / "COMMAND.COM").c_str(), 1);
  test_support::ScopedEnv drives("VORNALE_DRIVES", ("C=" + dir_.path().string()).c_str());
  test_support::ScopedEnv inherited("VORNALE_LIVE_OUTPUT", "0");
  const int transcript_fd = ::open((dir_.path() / "transcript").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  struct Case {
    const char* what;
    std::unique_ptr<Display> display;
    bool watched;
  };
  Case cases[] = {{"drawn", make_null_display(), true}, {"transcript", make_display(transcript_fd), false}};
  for (Case& c : cases) {
    Console console(std::move(c.display), make_scripted_keyboard(""));
    auto runner = make_interpreter_runner(console, view_, kBundled);
    runner->run("SET >ENV.TXT");
    const std::string environment = test_support::read_file(dir_.path() / "ENV.TXT");
    EXPECT_EQ(environment.find("VORNALE_LIVE_OUTPUT=1\r\n") != std::string::npos, c.watched) << c.what << environment;
    EXPECT_EQ(environment.find("VORNALE_LIVE_OUTPUT=0"), std::string::npos) << c.what << environment;
  }
  ::close(transcript_fd);
}

TEST_F(InterpreterRunnerTest, BreakKeyEndsTheInterpreterAndAsksTheRunToStop) {
  // The break reaches the program and the interpreter alike, as Ctrl+C on a
  // terminal does: the interpreter ends, the program is asked to stop.
  test_support::write_file(dir_.path() / "break.sh",
                           "#!/bin/sh\nkill -INT $PPID\nkill -INT $$\necho survived\n");
  ::chmod((dir_.path() / "break.sh").c_str(), 0755);
  ::setenv("COMSPEC", (dir_.path() / "break.sh").c_str(), 1);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Console console(make_null_display(), make_keyboard(fds[0]));
  make_interpreter_runner(console, view_)->run("ECHO hi");
  EXPECT_EQ(row_text(console.screen(), 1), "");
  EXPECT_EQ(process::stop_signal(), SIGINT);
  process::forget_stop();
  ::close(fds[0]);
  ::close(fds[1]);
}

// A forked interpreter that a stop signal sent to it alone ended asks the
// run to stop by that signal; one that another signal ended does not.
TEST_F(InterpreterRunnerTest, AnInterpreterAStopSignalEndedAsksTheRunToStop) {
  const struct {
    const char* signal;
    int stop;
  } cases[] = {{"TERM", SIGTERM}, {"HUP", SIGHUP}, {"INT", SIGINT}, {"USR1", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    test_support::write_file(dir_.path() / "ends.sh", std::string("#!/bin/sh\nkill -") + c.signal + " $$\n");
    ::chmod((dir_.path() / "ends.sh").c_str(), 0755);
    ::setenv("COMSPEC", (dir_.path() / "ends.sh").c_str(), 1);
    Console console(make_null_display(), make_scripted_keyboard(""));
    make_interpreter_runner(console, view_)->run("ECHO hi");
    EXPECT_EQ(process::stop_signal(), c.stop);
    process::forget_stop();
  }
}

// An interpreter run here that is sent the stop signal its line names, and
// shows whether its line then sees the stop.
dos::InterpreterResult stopped_interpreter(const dos::InterpreterRun& run) {
  if (run.line == "TERM") ::raise(SIGTERM);
  if (run.line == "INT") ::raise(SIGINT);
  run.output->write(process::stop_signal() != 0 ? "asked" : "not asked");
  dos::InterpreterResult result;
  result.final_directory = run.working_directory;
  return result;
}
const dos::BundledProgram kStopped[] = {
    {"COMMAND.COM", command::command_com_main, stopped_interpreter}};

// The signal is caught, not the end of the program: the line sees the stop,
// and so does the program once the line is done, which then runs no more.
TEST_F(InterpreterRunnerTest, AStopSignalDuringAnInterpreterRunHereIsTheWholeRuns) {
  fs::create_symlink(fs::read_symlink("/proc/self/exe"), dir_.path() / "COMMAND.COM");
  ::setenv("COMSPEC", (dir_.path() / "COMMAND.COM").c_str(), 1);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Console console(make_null_display(), make_keyboard(fds[0]));  // catches the stop signals
  auto runner = make_interpreter_runner(console, view_, kStopped);
  runner->run("QUIET");
  EXPECT_EQ(row_text(console.screen(), 1), "not asked");
  for (const char* line : {"TERM", "INT"}) {
    SCOPED_TRACE(line);
    console.locate(2, 1);
    runner->run(line);
    EXPECT_EQ(row_text(console.screen(), 2), "asked");
    EXPECT_EQ(process::stop_signal(), line == std::string("TERM") ? SIGTERM : SIGINT);
    process::forget_stop();
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(InterpreterRunnerTest, FindsTheInterpreterByDosPathOrOnTheCurrentDrive) {
  struct Case {
    const char* comspec;  // nullptr: no COMSPEC at all
    const char* file;
  };
  // The rows cover a path without a drive, a path with a drive and folder, and the fallback to
  // \COMMAND.COM. The first also needs "\SHELL.COM" to match a lower-case host name.
  for (const Case& c : {Case{"\\SHELL.COM", "shell.com"}, Case{"C:\\SUB\\X.COM", "SUB/X.COM"},
                        Case{nullptr, "COMMAND.COM"}}) {
    install(dir_.path() / c.file);
    if (c.comspec) ::setenv("COMSPEC", c.comspec, 1); else ::unsetenv("COMSPEC");
    // A console for each row, so that the output is on row 1 every time.
    Console console(make_null_display(), make_scripted_keyboard(""));
    make_interpreter_runner(console, view_)->run("ECHO hi");
    EXPECT_EQ(row_text(console.screen(), 1), "2|/C|ECHO hi") << c.file;
  }
}

TEST_F(InterpreterRunnerTest, AnInterpreterThatCannotStartIsAnIllegalFunctionCall) {
  install(dir_.path() / "plain.sh", 0644);
  struct Case {
    std::string comspec;  // "" : no COMSPEC, and no \COMMAND.COM either
  };
  std::set<std::string> causes;
  for (const Case& c : {Case{"/nonexistent/COMMAND.COM"}, Case{(dir_.path() / "plain.sh").string()},
                        Case{"\\NONE.COM"}, Case{""}}) {
    if (c.comspec.empty()) ::unsetenv("COMSPEC"); else ::setenv("COMSPEC", c.comspec.c_str(), 1);
    auto runner = make_interpreter_runner(console_, view_);
    const ProgramFailure failure = whole_failure_of([&] { runner->run("ECHO hi"); });
    EXPECT_EQ(failure.message, "Illegal function call") << c.comspec;
    // What lies behind it tells the cases apart.
    EXPECT_FALSE(failure.place.empty() || failure.reason.empty()) << c.comspec;
    causes.insert(failure_cause(failure));
  }
  EXPECT_EQ(causes.size(), 4u);
  EXPECT_EQ(row_text(console_.screen(), 1), "");
  EXPECT_EQ(view_.current_directory(), "C:\\");
}

TEST_F(InterpreterRunnerTest, NoDescriptorLeftToStartTheInterpreterIsAnIllegalFunctionCall) {
  install(dir_.path() / "fake.sh");
  ::setenv("COMSPEC", (dir_.path() / "fake.sh").c_str(), 1);
  auto runner = make_interpreter_runner(console_, view_);
  // Every descriptor the limit allows is taken, so no pipe can be made.
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old_limit), 0);
  rlimit low = old_limit;
  // Only the soft limit is lowered, so it can be raised again without privileges. A small value
  // also keeps the loop below short.
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> taken;
  for (int fd; (fd = ::dup(0)) >= 0;) taken.push_back(fd);
  // The message is kept for later: the descriptors and the limit are given back first, so that the
  // checks run in a normal process.
  const std::string failure = failure_of([&] { runner->run("ECHO hi"); });
  for (int fd : taken) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &old_limit);
  EXPECT_EQ(failure, "Illegal function call");
  EXPECT_EQ(row_text(console_.screen(), 1), "");
}

// A forked interpreter tells how the line ended: its exit code, and after
// its directory a redirection it could not write ("W") or another host
// call of a built-in that failed ("C").
TEST_F(InterpreterRunnerTest, AForkedInterpretersCodeAndReportedFailuresReachTheProgram) {
  struct Case {
    const char* report_tail;  // printf's format after the directory
    int exit_code;
    const char* failure;      // message|place|reason run_command throws; "" for none
    const char* failed_calls;  // place|errno, each followed by ";"
  };
  const Case cases[] = {
      {"", 7, "", ""},
      {"\\000W28\\000/x/VORNALE.XQ1", 1, "Disk full|/x/VORNALE.XQ1|No space left on device", ""},
      {"\\000W5\\000/x/OUT", 1, "Device I/O error|/x/OUT|Input/output error", ""},
      {"\\000C28\\000/x/~VRN", 0, "", "/x/~VRN|28;"},
      {"\\000C13\\000/x/A\\000C5\\000/x/B", 0, "", "/x/A|13;/x/B|5;"},
  };
  ProgramFiles files(view_);
  NoClock clock;
  ::setenv("COMSPEC", (dir_.path() / "ends.sh").c_str(), 1);
  auto runner = make_interpreter_runner(console_, view_);
  Platform platform{console_, files, *runner, clock, view_};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report_tail);
    test_support::write_file(dir_.path() / "ends.sh",
                             std::string("#!/bin/sh\nprintf '%s") + c.report_tail +
                                 "' \"$PWD\" > \"/proc/self/fd/$VORNALE_CWD_FD\"\nexit " +
                                 std::to_string(c.exit_code) + "\n");
    ::chmod((dir_.path() / "ends.sh").c_str(), 0755);
    std::optional<CommandEnd> end;
    const ProgramFailure failure = whole_failure_of([&] { end = run_command_end(platform, "DIR >X"); });
    EXPECT_EQ(failure.message.empty() ? "" : failure.message + "|" + failure.place + "|" + failure.reason,
              c.failure);
    if (*c.failure != '\0') continue;
    ASSERT_TRUE(end);
    EXPECT_EQ(end->code, c.exit_code);
    EXPECT_EQ(run_command(platform, "DIR >X"), c.exit_code);
    std::string calls;
    for (const dos::HostFailure& call : end->failed_calls) calls += call.place + "|" + std::to_string(call.error_number) + ";";
    EXPECT_EQ(calls, c.failed_calls);
    EXPECT_EQ(view_.current_directory(), "C:\\");
  }
}

TEST_F(InterpreterRunnerTest, RunCommandTakesAtMost124Characters) {
  install(dir_.path() / "fake.sh");
  ::setenv("COMSPEC", (dir_.path() / "fake.sh").c_str(), 1);
  auto runner = make_interpreter_runner(console_, view_);
  ProgramFiles files(view_);
  NoClock clock;
  Platform platform{console_, files, *runner, clock, view_};

  // "ECHO " is 5 characters and 119 more make 124, the longest line accepted.
  const std::string longest = "ECHO " + std::string(119, 'x');
  run_command(platform, longest);
  // The row is 80 columns wide: "2|/C|" takes 5, which leaves 75 for the line.
  EXPECT_EQ(row_text(console_.screen(), 1), "2|/C|" + longest.substr(0, 75));
  EXPECT_EQ(failure_of([&] { run_command(platform, longest + "x"); }), "Illegal function call");
  // The first command wrote 5 + 124 = 129 characters, 80 on row 1 and 49 on row 2, and its CR LF
  // moved to row 3. The refused line of 125 must leave the cursor there.
  EXPECT_EQ(console_.screen().raw_cursor_row(), 3);  // nothing more was written
  EXPECT_EQ(row_text(console_.screen(), 3), "");
}

}  // namespace
}  // namespace platform
