// The console's key waits: whether they wait, by where the keys come from
// and where the screen goes, and the break key at a wait.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "process/stop_request.h"
#include "tests/support/test_support.h"

namespace platform {
namespace {

using test_support::read_available;
using test_support::ScopedEnv;

enum class End { terminal, pipe, file };

const char* name_of(End end) {
  return end == End::terminal ? "terminal" : end == End::pipe ? "pipe" : "file";
}

// The program's standard input and output, and the test's ends of them:
// where keys are typed and where what was shown is read. Input and output
// that are both terminals are one terminal.
class Ends {
 public:
  // The keyboard and display under test get in_ and out_, and the test keeps keys_ and shown_. One
  // openpty call serves both sides, so with two terminals in_ and out_ are the same slave
  // descriptor and keys_ and shown_ the same master, which the destructor has to allow for.
  Ends(End in, End out) {
    if (in == End::terminal || out == End::terminal) {
      EXPECT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
      ::fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    if (in == End::terminal) {
      in_ = slave_;
      keys_ = master_;
    } else if (in == End::pipe) {
      int fds[2];
      EXPECT_EQ(::pipe(fds), 0);
      in_ = fds[0];
      keys_ = fds[1];
    } else {
      in_ = ::open((dir_.path() / "keys").c_str(), O_RDWR | O_CREAT, 0600);
      // A duplicate shares its file offset with in_, so writing keys through it also moves the
      // place the keyboard reads from; type() rewinds for that reason.
      keys_ = ::dup(in_);
    }
    if (out == End::terminal) {
      out_ = slave_;
      shown_ = master_;
    } else if (out == End::pipe) {
      int fds[2];
      // Non-blocking, so that reading what was shown returns at once when the pipe is empty,
      // although the write end is still open.
      EXPECT_EQ(::pipe2(fds, O_NONBLOCK), 0);
      shown_ = fds[0];
      out_ = fds[1];
    } else {
      out_ = ::open((dir_.path() / "screen").c_str(), O_RDWR | O_CREAT, 0600);
      // A second open has an offset of its own, so reading starts at the file's first byte however
      // much was written through out_.
      shown_ = ::open((dir_.path() / "screen").c_str(), O_RDONLY);
    }
    file_input_ = in == End::file;
  }
  ~Ends() {
    for (int fd : {in_, keys_, out_, shown_}) {
      // The pty's two descriptors may be held under two names each, so they are skipped here and
      // closed once below.
      if (fd != master_ && fd != slave_) ::close(fd);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }

  int in() const { return in_; }
  int out() const { return out_; }
  void type(const std::string& keys) {
    EXPECT_EQ(::write(keys_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    // Without the rewind the keyboard would start after the last key and meet the end of the file.
    // A further call would write from the file's start again.
    if (file_input_) ::lseek(in_, 0, SEEK_SET);  // the keys are the file's
  }
  std::string shown() { return read_available(shown_); }

 private:
  test_support::TempDir dir_;
  int master_ = -1, slave_ = -1;
  int in_ = -1, keys_ = -1, out_ = -1, shown_ = -1;
  bool file_input_ = false;
};

// Seven characters on row 3 with no line break, so the text stays on the screen and nothing
// scrolls off before the wait.
void show_a_page(Console& console) {
  console.locate(3, 1);
  console.print_text("la page");
}

TEST(KeyWait, WaitsOnlyWhereSomeoneSeesTheQuestionOrKeysAreGiven) {
  struct Case {
    End in, out;
    const char* term;
    const char* key;  // "x" was typed ahead; "\r": taken as pressed, unread
  };
  const Case cases[] = {
      {End::terminal, End::terminal, "xterm", "x"},
      {End::terminal, End::terminal, "dumb", "x"},   // drawn as a transcript
      {End::terminal, End::file, "xterm", "\r"},     // vornale --help > help.txt
      {End::terminal, End::pipe, "xterm", "\r"},
      {End::terminal, End::file, "dumb", "\r"},
      {End::pipe, End::terminal, "xterm", "x"},      // keys a script gives
      {End::pipe, End::file, "xterm", "x"},
      {End::file, End::pipe, "dumb", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("keys from a ") + name_of(c.in) + ", screen to a " + name_of(c.out) +
                 ", TERM=" + c.term);
    ScopedEnv term("TERM", c.term);
    // Declared before the console and so destroyed after it: the keyboard's destructor puts the
    // terminal settings back while the descriptor is still open.
    Ends ends(c.in, c.out);
    Console console(make_display(ends.out()), make_keyboard(ends.in()));
    // Typed after the keyboard has put a terminal in raw mode, where one byte can be read without
    // Enter and is not echoed into what the screen shows.
    ends.type("x");
    show_a_page(console);
    EXPECT_EQ(console.wait_for_key(), c.key);
    // Whatever the screen goes to, the page is there by the time its key is taken.
    EXPECT_NE(ends.shown().find("la page"), std::string::npos);
  }
}

TEST(KeyWait, ADumbTerminalShowsThePageBeforeItWaits) {
  ScopedEnv term("TERM", "dumb");
  Ends ends(End::terminal, End::terminal);
  Console console(make_display(ends.out()), make_keyboard(ends.in()));
  show_a_page(console);
  EXPECT_EQ(ends.shown(), "");  // nothing scrolled off, nothing written yet
  // The key comes only once the page could be read.
  const pid_t helper = ::fork();
  // The child works on inherited copies of the descriptors. It leaves through _exit, so the exit
  // handler that restores the terminal settings does not run in it and change the terminal the
  // parent is waiting on.
  if (helper == 0) {
    std::string seen;
    // At most 200 tries of 10 ms, about two seconds. The text is gathered over the tries because
    // each read takes away what it returns and the page may come in pieces.
    for (int i = 0; i < 200 && seen.find("la page") == std::string::npos; ++i) {
      ::usleep(10 * 1000);
      seen += ends.shown();
    }
    // Typed even when the page never came, so that the parent's wait ends and the exit status
    // reports the failure instead of the test hanging.
    ends.type("x");
    ::_exit(seen.find("la page") != std::string::npos ? 0 : 1);
  }
  EXPECT_EQ(console.wait_for_key(), "x");
  int status = 0;
  ::waitpid(helper, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the page came after the key";
}

TEST(KeyWait, CtrlCFromATerminalOrAStopSignalEndsTheWait) {
  enum class Source { scripted, pipe, terminal };
  struct Case {
    const char* what;
    Source source;
    std::string keys;
    // The signal number to raise at that point, or 0 for none.
    int signal_before, signal_during_command;
    int stopped_by;  // 0: the wait returns the keys
  };
  const Case cases[] = {
      {"Ctrl+C scripted as a terminal's", Source::scripted, "\x03", 0, 0, SIGINT},
      {"Ctrl+C from a raw terminal", Source::terminal, "\x03", 0, 0, SIGINT},
      {"byte 03h from a pipe is a key", Source::pipe, "\x03", 0, 0, 0},
      {"the break signal before the wait", Source::pipe, "x", SIGINT, 0, SIGINT},
      {"SIGTERM before the wait", Source::pipe, "x", SIGTERM, 0, SIGTERM},
      {"SIGHUP before the wait", Source::pipe, "x", SIGHUP, 0, SIGHUP},
      {"the break signal while a command ran stops the run too", Source::pipe, "x", 0, SIGINT, SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ends ends(c.source == Source::terminal ? End::terminal : End::pipe, End::file);
    std::unique_ptr<Keyboard> keyboard = make_keyboard(ends.in());  // catches the stop signals
    // The keys come from the string here, not from the pipe. This keyboard answers false to
    // redirected(), as a terminal's does, and byte 03h from it must stop the run, while the same
    // byte from a pipe is returned as a key.
    if (c.source == Source::scripted) keyboard = make_scripted_keyboard(c.keys);
    Console console(make_null_display(), std::move(keyboard));
    ends.type(c.keys);
    // raise returns only after the handler has run, so the stop is on record before the wait
    // starts. The typed "x" is there to be read too, and the stop must win over it.
    if (c.signal_before != 0) ::raise(c.signal_before);
    if (c.signal_during_command != 0) {
      console.begin_command();
      ::raise(c.signal_during_command);
      console.end_command();
    }
    if (c.stopped_by != 0) {
      try {
        console.wait_for_key();
        ADD_FAILURE() << "the wait returned";
      } catch (const RunStopped& stopped) {
        EXPECT_EQ(stopped.signal_number, c.stopped_by);
      }
    } else {
      EXPECT_EQ(console.wait_for_key(), c.keys);
    }
    // The stop is recorded for the whole process, so one left standing would end the next case's
    // wait as well.
    process::forget_stop();
  }
}

TEST(KeyWait, AStopSignalWakesAWaitThatHasNoKey) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    // Nothing is typed, and the pipe's write end stays open, so there is no end of input to give
    // Enter: only the signal can end the wait.
    Ends ends(End::pipe, End::file);
    Console console(make_null_display(), make_keyboard(ends.in()));
    // The child waits 100 ms to let the parent reach its poll, then signals it. The poll has no
    // timeout, so a signal that failed to wake it would leave the test hanging.
    const pid_t helper = ::fork();
    if (helper == 0) {
      ::usleep(100 * 1000);
      ::kill(::getppid(), signal_number);
      ::_exit(0);
    }
    try {
      console.wait_for_key();
      ADD_FAILURE() << "the wait returned";
    } catch (const RunStopped& stopped) {
      EXPECT_EQ(stopped.signal_number, signal_number);
    }
    ::waitpid(helper, nullptr, 0);
    process::forget_stop();
  }
}

}  // namespace
}  // namespace platform
