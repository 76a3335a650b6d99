/*
 * Runs real forked children through fork_flushed and run_entry_in_child and checks from the parent
 * what they saw and how they ended. Each test hands start an entry function, which tells its
 * findings through standard output, collected from a pipe, or through its exit code; a death by
 * signal shows in the wait status. Signal actions, the signal mask, standard output and the umask
 * belong to the whole test process, so the tests put back what they change.
 */
#include "process/child_start.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "tests/support/test_support.h"

extern char** environ;

namespace process {
namespace {

namespace fs = std::filesystem;

std::string status_field(const std::string& status, const std::string& name) {
  std::stringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    // The colon and the match at column 0 keep a longer field name from matching; for
    // "SigCgt:\t00" the search starts at index 7 and skips the tab.
    if (line.rfind(name + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", name.size() + 1));
  }
  return "?";
}

// Writes to standard output what the child was given: its descriptors, its
// caught, ignored and blocked signals, its environment, name and folder.
int describing_entry(int argc, char** argv) {
  std::string report;
  if (DIR* fds = ::opendir("/proc/self/fd")) {
    report += "fds";
    while (dirent* entry = ::readdir(fds)) {
      // The descriptor opendir itself holds is left out, as it exists only for this listing.
      if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(fds)) {
        report += std::string(" ") + entry->d_name;
      }
    }
    ::closedir(fds);
  }
  std::ifstream status_file("/proc/self/status");
  std::stringstream status;
  status << status_file.rdbuf();
  report += "\ncaught " + status_field(status.str(), "SigCgt");
  report += "\nblocked " + status_field(status.str(), "SigBlk");
  // signal() returns the action it replaces, so setting SIG_IGN also asks what the child started
  // with.
  const bool usr2_ignored = std::signal(SIGUSR2, SIG_IGN) == SIG_IGN;
  report += std::string("\nusr2 ") + (usr2_ignored ? "ignored" : "default");
  report += "\nenv";
  for (char** entry = environ; *entry; ++entry) report += std::string(" ") + *entry;
  report += "\nname " + status_field(status.str(), "Name");
  report += "\ncwd " + fs::current_path().string();
  report += "\nargs";
  for (int i = 1; i < argc; ++i) report += std::string(" ") + argv[i];
  report += "\n";
  std::fputs(report.c_str(), stdout);  // flushed at the child's end
  ::setenv("VORNALE_CHILD_ONLY", "1", 1);
  return 7;
}

// run_entry_in_child catches this and calls std::terminate, which raises SIGABRT.
int throwing_entry(int, char**) { throw std::bad_alloc(); }

int crashing_entry(int, char**) {
  std::raise(SIGSEGV);
  return 0;
}

void on_signal(int) {}

struct Child {
  int status = 0;
  std::string out;
};

// Starts `entry` as a bundled program with standard output to a pipe and
// `keep_fd` kept, in `cwd`, and waits for it.
Child start(ProgramEntry entry, const fs::path& cwd, int keep_fd = -1) {
  int out[2];
  EXPECT_EQ(::pipe(out), 0);
  std::string program = "/somewhere/LHA.EXE", argument = "x";
  std::string variable = "ONLY=this";
  char* argv[] = {program.data(), argument.data(), nullptr};
  char* envp[] = {variable.data(), nullptr};
  const pid_t pid = fork_flushed();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    if (::chdir(cwd.c_str()) != 0) ::_exit(99);
    // Does not return, so the child never runs on into the parent's reading and waiting below.
    run_entry_in_child(entry, argv, envp, keep_fd);
  }
  ::close(out[1]);
  Child child;
  char buffer[4096];
  // Reads to the end of the pipe before waiting, since a child blocked on a full pipe would never
  // exit. The end comes only because the parent closed its own write end.
  ssize_t got;
  while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) child.out.append(buffer, got);
  ::close(out[0]);
  ::waitpid(pid, &child.status, 0);
  return child;
}

TEST(ChildStart, TheChildGetsNothingOfTheParentButWhatItIsGiven) {
  test_support::TempDir dir;
  // The parent catches SIGUSR1 and a real-time signal, ignores SIGUSR2,
  // blocks SIGTERM, holds a descriptor open across exec and has output
  // waiting in its buffer.
  struct sigaction action {}, old_usr1 {}, old_usr2 {}, old_realtime {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGUSR1, &action, &old_usr1);
  const int realtime = SIGRTMIN + 2;
  ::sigaction(realtime, &action, &old_realtime);
  action.sa_handler = SIG_IGN;
  ::sigaction(SIGUSR2, &action, &old_usr2);
  sigset_t term, old_mask;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &term, &old_mask);
  // Neither descriptor is close-on-exec; only the one passed as keep_fd may show up in the child's
  // list.
  const int inherited = ::open("/dev/null", O_RDONLY);
  const int kept = ::open("/dev/null", O_RDONLY);
  const fs::path parent_out = dir.path() / "parent.txt";
  std::fflush(stdout);
  const int saved_stdout = ::dup(STDOUT_FILENO);
  const int parent_file = ::open(parent_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(parent_file, STDOUT_FILENO);
  ::close(parent_file);
  // Full buffering holds the line in memory until fork_flushed writes it out. Without that flush
  // the child would start with a copy of it.
  std::setvbuf(stdout, nullptr, _IOFBF, 0);
  std::fputs("parent's pending line\n", stdout);

  const Child child = start(describing_entry, dir.path(), kept);

  // Flushed while descriptor 1 is still the file, so that nothing left in the buffer reaches the
  // restored output.
  std::fflush(stdout);
  ::dup2(saved_stdout, STDOUT_FILENO);
  ::close(saved_stdout);
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGUSR1, &old_usr1, nullptr);
  ::sigaction(SIGUSR2, &old_usr2, nullptr);
  ::sigaction(realtime, &old_realtime, nullptr);
  ::close(inherited);
  ::close(kept);

  // Checked after the restoring above, because a failed ASSERT_TRUE leaves the test at once.
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), 7);
  std::ifstream parent_file_in(parent_out);
  std::stringstream parent_text;
  parent_text << parent_file_in.rdbuf();
  EXPECT_EQ(parent_text.str(), "parent's pending line\n");
  // Missing from the list are the inherited descriptor, the saved standard output and both
  // original pipe ends. SIGUSR2 stays ignored because SigCgt names only signals with a handler.
  EXPECT_EQ(child.out, "fds 0 1 2 " + std::to_string(kept) +
                           "\ncaught 0000000000000000"
                           "\nblocked 0000000000000000"
                           "\nusr2 ignored"
                           "\nenv ONLY=this"
                           "\nname LHA.EXE"
                           "\ncwd " + dir.path().string() +
                           "\nargs x\n");
  // The child set this in its own memory after the fork, and replacing its environment left the
  // parent's PATH alone.
  EXPECT_EQ(std::getenv("VORNALE_CHILD_ONLY"), nullptr);
  EXPECT_NE(std::getenv("PATH"), nullptr);
}

// Exits with the umask its start read; 255 when it differs from the one
// the system gives.
int umask_entry(int, char**) {
  const int at_start = umask_at_start();
  const mode_t actual = ::umask(0);
  // The masks tried are at most 077, which is 63, so they fit an exit code and cannot be mistaken
  // for 255.
  return at_start == static_cast<int>(actual) ? at_start : 255;
}

// The child knows its umask from its start, whatever the parent's is; the
// parent, not started so, does not.
TEST(ChildStart, TheChildKnowsItsUmaskFromItsStart) {
  test_support::TempDir dir;
  // Holds because only the child's start reads the status file, and it stores the mask in the
  // child's copy of the variable.
  EXPECT_EQ(umask_at_start(), -1);
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}, mode_t{027}}) {
    const mode_t old = ::umask(mask);
    const Child child = start(umask_entry, dir.path());
    ::umask(old);
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), static_cast<int>(mask)) << "umask " << std::oct << mask;
  }
}

TEST(ChildStart, AnExceptionOrACrashEndsTheChildAsItWouldEndAProgram) {
  test_support::TempDir dir;
  const Child thrown = start(throwing_entry, dir.path());
  ASSERT_TRUE(WIFSIGNALED(thrown.status));
  EXPECT_EQ(WTERMSIG(thrown.status), SIGABRT);
  // The report of the uncaught exception goes to standard error, not into the pipe.
  EXPECT_EQ(thrown.out, "");

  const Child crashed = start(crashing_entry, dir.path());
  ASSERT_TRUE(WIFSIGNALED(crashed.status));
  EXPECT_EQ(WTERMSIG(crashed.status), SIGSEGV);
}

}  // namespace
}  // namespace process
