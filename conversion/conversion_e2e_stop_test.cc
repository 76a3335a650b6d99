// Runs stopped by a signal: SIGINT, SIGTERM and SIGHUP end the whole run at
// once, sent to the run alone or to its process group, the programs bundled
// or exec'd. Every archive is then its LZH unchanged or its ZIP whole, the
// run's files are gone, and the next run converts the rest.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e_sandbox.h"

namespace conversion_e2e {
namespace {

using test_support::read_file;
using test_support::write_file;

constexpr int kArchives = 40;

std::string archive_name(int i) {
  const std::string number = std::to_string(i);
  return "A" + std::string(2 - number.size(), '0') + number;
}

// vornale started apart, its output in a file: in a session of its own, or
// in the process group `group` (another process's).
class StartedRun {
 public:
  StartedRun(const fs::path& cwd, const fs::path& log, const std::vector<std::string>& env, pid_t group = 0) {
    std::vector<std::string> args = {(test_support::bin_dir() / "vornale").string(), "*.LZH"};
    pid_ = ::fork();
    if (pid_ == 0) {
      if (group == 0) {
        ::setsid();
      } else {
        ::setpgid(0, group);
      }
      ::unsetenv("COMSPEC");
      ::unsetenv("VORNALE_SCREEN");
      for (const std::string& entry : env) ::putenv(const_cast<char*>(entry.c_str()));
      if (::chdir(cwd.c_str()) != 0) ::_exit(99);
      std::FILE* out = std::fopen(log.c_str(), "w");
      if (out == nullptr) ::_exit(98);
      ::dup2(::fileno(out), 1);
      ::dup2(::fileno(out), 2);
      std::FILE* in = std::fopen("/dev/null", "r");
      if (in != nullptr) ::dup2(::fileno(in), 0);
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(97);
    }
  }
  pid_t pid() const { return pid_; }
  // The exit code, or 128 + the signal that ended it.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_;
};

class StoppedRun : public ConversionEndToEnd {
 protected:
  void fill_drive() {
    for (const auto& entry : fs::directory_iterator(drive())) fs::remove_all(entry.path());
    for (int i = 1; i <= kArchives; ++i) write_file(drive() / (archive_name(i) + ".LZH"), Archives::get().nested());
  }

  int zips_made() const {
    int made = 0;
    for (int i = 1; i <= kArchives; ++i) made += fs::exists(drive() / (archive_name(i) + ".ZIP")) ? 1 : 0;
    return made;
  }

  // Once `zips` archives are converted (the run is well under way), and a
  // moment more.
  void wait_for_zips(int zips, int extra_ms) const {
    for (int i = 0; i < 3000 && zips_made() < zips; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(extra_ms));
  }

  std::vector<std::string> environment(bool execd) const {
    std::vector<std::string> env = {"VORNALE_DRIVES=C=" + drive().string(), "TERM=dumb"};
    if (execd) {
      const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
      env.push_back("COMSPEC=" + (copies() / "COMMAND.COM").string());
      env.push_back("PATH=" + copies().string() + ":" + path);
    }
    return env;
  }

  fs::path copies() const { return scratch() / "copies"; }
  void make_copies() const {
    fs::create_directories(copies());
    for (const char* program : {"COMMAND.COM", "LHA.EXE", "PKZIP.EXE"}) {
      if (!fs::exists(copies() / program)) fs::copy_file(test_support::bin_dir() / program, copies() / program);
    }
  }

  // Every archive is its LZH unchanged, without a ZIP, or a ZIP of its tree
  // without its LZH; nothing else is there. Returns the LZH archives left.
  int expect_nothing_lost_nothing_left() {
    int left = 0;
    for (int i = 1; i <= kArchives; ++i) {
      SCOPED_TRACE(archive_name(i));
      const fs::path lzh = drive() / (archive_name(i) + ".LZH");
      const fs::path zip = drive() / (archive_name(i) + ".ZIP");
      if (fs::exists(lzh)) {
        ++left;
        EXPECT_EQ(read_file(lzh), Archives::get().nested());
        EXPECT_FALSE(fs::exists(zip));
      } else {
        expect_zip_holds(zip, kNestedTree);
      }
    }
    EXPECT_EQ(snapshot(drive()).size(), static_cast<std::size_t>(kArchives));
    return left;
  }

  // After the screen: the archive cut short kept as interrupted, and the
  // count of those never begun; together they are the archives left.
  static void expect_stop_reported(const std::string& log, int left) {
    static const std::regex count("vornale: ([0-9]+) of 40 archives kept, ([0-9]+) not started: the run was stopped\n");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(log, found, count)) << log;
    const int kept = std::stoi(found[1]), not_started = std::stoi(found[2]);
    EXPECT_LE(kept, 1);
    EXPECT_EQ(kept + not_started, left) << log;
    EXPECT_EQ(kept == 1, contains(log, ".LZH: interrupted\n")) << log;
  }

  void expect_next_run_converts_the_rest() {
    const RunResult next = run({"*.LZH"}, drive());
    EXPECT_EQ(next.process.exit_code, 0) << next.process.out;
    EXPECT_EQ(zips_made(), kArchives);
  }
};

// Ctrl+C as a terminal sends it: SIGINT to the whole process group, at a
// moment of the run chosen at random, with the programs bundled and exec'd.
TEST_F(StoppedRun, CtrlCThroughTheProcessGroupStopsTheRunAndLeavesEveryArchiveWhole) {
  std::random_device seed;
  std::mt19937 moments(seed());
  make_copies();
  for (const bool execd : {false, true}) {
    SCOPED_TRACE(execd ? "exec'd" : "bundled");
    fill_drive();
    StartedRun started(drive(), scratch() / "run.log", environment(execd));
    wait_for_zips(std::uniform_int_distribution<int>(1, kArchives / 2)(moments),
                  std::uniform_int_distribution<int>(0, 20)(moments));
    ::kill(-started.pid(), SIGINT);
    EXPECT_EQ(started.wait(), 128 + SIGINT) << read_file(scratch() / "run.log");
    const int left = expect_nothing_lost_nothing_left();
    EXPECT_GT(left, 0);
    expect_stop_reported(read_file(scratch() / "run.log"), left);
    expect_next_run_converts_the_rest();
  }
}

// SIGTERM and SIGHUP, to the run alone (its programs get them from it) or
// to its group; a storm of signals stops the run once, as one would.
TEST_F(StoppedRun, SigtermSighupAndAStormOfSignalsStopTheRunOnce) {
  struct Case {
    const char* what;
    int signal_number;
    bool group;
    int count;  // how many, as fast as they go
  };
  const Case cases[] = {
      {"SIGTERM to the run", SIGTERM, false, 1}, {"SIGTERM to its group", SIGTERM, true, 1},
      {"SIGHUP to the run", SIGHUP, false, 1},   {"SIGHUP to its group", SIGHUP, true, 1},
      {"SIGINT to the run", SIGINT, false, 1},   {"a storm of SIGINT to its group", SIGINT, true, 200},
      {"a storm of SIGTERM to the run", SIGTERM, false, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fill_drive();
    StartedRun started(drive(), scratch() / "run.log", environment(false));
    wait_for_zips(3, 0);
    for (int i = 0; i < c.count; ++i) ::kill(c.group ? -started.pid() : started.pid(), c.signal_number);
    const int code = started.wait();
    const std::string log = read_file(scratch() / "run.log");
    EXPECT_EQ(code, 128 + c.signal_number) << log;
    // The archive at work says once that it was interrupted, if it was.
    EXPECT_EQ(log.find("Interrupted."), log.rfind("Interrupted.")) << log;
    const int left = expect_nothing_lost_nothing_left();
    EXPECT_GT(left, 0);
    expect_stop_reported(log, left);
    expect_next_run_converts_the_rest();
  }
}

// Under a script or GNU parallel the run shares its caller's process group:
// it passes a stop on to its own programs only, never to that group.
TEST_F(StoppedRun, AStopNeverReachesTheCallersProcessGroup) {
  fill_drive();
  const pid_t sibling = ::fork();
  if (sibling == 0) {
    ::setpgid(0, 0);
    ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(97);
  }
  ::setpgid(sibling, sibling);
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    fill_drive();
    StartedRun started(drive(), scratch() / "run.log", environment(false), sibling);
    wait_for_zips(2, 0);
    ::kill(started.pid(), signal_number);
    EXPECT_EQ(started.wait(), 128 + signal_number);
    int status = 0;
    EXPECT_EQ(::waitpid(sibling, &status, WNOHANG), 0) << "the sibling in the caller's group was ended";
    expect_nothing_lost_nothing_left();
  }
  ::kill(sibling, SIGKILL);
  ::waitpid(sibling, nullptr, 0);
}

// A stop that comes once the ZIP of the archive at work is in place and
// checked: the run makes the guarded delete its script was about to make,
// so that archive is converted; the next one is never begun. A tool that
// the break key ended, sent to it alone, stops the run as well, its archive
// unchanged.
TEST_F(ConversionEndToEnd, AStopAfterTheZipIsInPlaceDeletesItsArchiveAndBeginsNoOther) {
  const fs::path program = test_support::bin_dir().parent_path() / "tests" / "fault_bundle" / "fault_bundle";
  if (!fs::exists(program)) GTEST_SKIP() << "the fault build is missing";
  struct Case {
    const char* fault;
    int exit_code;
    bool b2_converted;
  };
  for (const Case& c : {Case{"PKZIP.EXE term-after B2", 128 + SIGTERM, true},
                        Case{"PKZIP.EXE int B2", 128 + SIGINT, false},
                        Case{"LHA.EXE int B2", 128 + SIGINT, false}}) {
    SCOPED_TRACE(c.fault);
    for (const auto& entry : fs::directory_iterator(drive())) fs::remove_all(entry.path());
    write_file(drive() / "A1.LZH", Archives::get().one());
    write_file(drive() / "B2.LZH", Archives::get().nested());
    write_file(drive() / "C3.LZH", Archives::get().nested());

    const RunResult result = run({"*.LZH"}, drive(), {}, {{"VORNALE_TEST_FAULT", c.fault}}, program);

    EXPECT_EQ(result.process.exit_code, c.exit_code) << result.process.out << result.process.err;
    expect_zip_holds(drive() / "A1.ZIP", kOneTree);
    if (c.b2_converted) {
      expect_zip_holds(drive() / "B2.ZIP", kNestedTree);
      EXPECT_FALSE(fs::exists(drive() / "B2.LZH"));
    } else {
      EXPECT_EQ(read_file(drive() / "B2.LZH"), Archives::get().nested());
      EXPECT_FALSE(fs::exists(drive() / "B2.ZIP"));
    }
    EXPECT_EQ(read_file(drive() / "C3.LZH"), Archives::get().nested());
    EXPECT_FALSE(fs::exists(drive() / "C3.ZIP"));
    EXPECT_EQ(snapshot(drive()).size(), 3u) << result.process.out;  // nothing else is left
    ASSERT_TRUE(result.screen);
    EXPECT_FALSE(contains(result.process.out, "C3.LZH")) << result.process.out;
    const std::string count = c.b2_converted ? "vornale: 0 of 3 archives kept, 1 not started: the run was stopped\n"
                                             : "vornale: 1 of 3 archives kept, 1 not started: the run was stopped\n";
    EXPECT_TRUE(contains(result.process.err, count)) << result.process.err;
    EXPECT_EQ(contains(result.process.err, "B2.LZH: interrupted\n"), !c.b2_converted) << result.process.err;
  }
}

}  // namespace
}  // namespace conversion_e2e
