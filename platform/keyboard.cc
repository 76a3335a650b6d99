// Keys from standard input, and the break key.
//
// On a terminal the input is put in raw mode while the program runs itself:
// no echo, no line editing, no signals, so Ctrl+C is an ordinary byte. Around
// each command the user's own settings come back (Ctrl+C then reaches the
// command and the program), and they are put back at the end of the run,
// whatever ends it. SIGINT, SIGTERM and SIGHUP ask for a stop of the run
// (process/stop_request.h), which wakes a key wait and ends it; they are
// caught, not ignored, because an ignored signal would be inherited by the
// commands.
//
// Keys typed ahead are discarded on a terminal only: from a pipe or a file
// every byte is a key meant for a later question. At the end of input every
// poll gives Enter, a key other than R.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/terminal_size.h"
#include "process/stop_request.h"

namespace platform {
namespace {

const std::string kEndOfInputKey = "\r";
// How long the rest of an escape or UTF-8 sequence may take to arrive.
constexpr int kSequenceWaitMs = 50;

// The user's settings, for restoring at exit.
int g_saved_fd = -1;
termios g_saved_settings;

void restore_saved_settings() {
  if (g_saved_fd >= 0) ::tcsetattr(g_saved_fd, TCSANOW, &g_saved_settings);
}

void install_signal_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  process::catch_stop_signals();
  std::atexit(restore_saved_settings);
}

// Takes decoded keys off `pending`, skipping sequences that name no key.
std::string take_key(std::string& pending, bool final) {
  while (!pending.empty()) {
    DecodedKey decoded = decode_key(pending, final);
    if (decoded.incomplete) return "";
    pending.erase(0, decoded.consumed);
    if (!decoded.key.empty()) return decoded.key;
  }
  return "";
}

class InputKeyboard : public Keyboard {
 public:
  explicit InputKeyboard(int fd) : fd_(fd), terminal_(::isatty(fd) != 0) {
    install_signal_handlers();
    if (terminal_ && ::tcgetattr(fd_, &user_settings_) == 0) {
      g_saved_settings = user_settings_;
      g_saved_fd = fd_;
      enter_raw_mode();
    } else {
      terminal_ = false;
    }
  }

  ~InputKeyboard() override {
    if (raw_) ::tcsetattr(fd_, TCSANOW, &user_settings_);
    if (g_saved_fd == fd_) g_saved_fd = -1;
  }

  std::string poll_key() override {
    read_available(0);
    if (pending_.empty()) return at_end_ ? kEndOfInputKey : "";
    std::string key = take_key(pending_, at_end_);
    if (key.empty() && !pending_.empty()) {
      // The start of a sequence: its rest comes at once or never.
      read_available(kSequenceWaitMs);
      key = take_key(pending_, true);
    }
    if (key.empty() && pending_.empty() && at_end_) return kEndOfInputKey;
    return key;
  }

  // A SIGWINCH or a stop signal ends the wait too, without a key, so that the
  // display can draw the screen for the terminal's new size, or the stop
  // end the wait, before it goes on. A descriptor of -1 is not polled.
  void wait() override {
    while (pending_.empty() && !at_end_) {
      pollfd p[3] = {{fd_, POLLIN, 0}, {resize_wakeup_fd(), POLLIN, 0}, {process::stop_wakeup_fd(), POLLIN, 0}};
      const int n = ::poll(p, 3, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        at_end_ = true;
        return;
      }
      if (p[1].revents & POLLIN) {
        drain_resize_wakeups();
        return;
      }
      if (p[2].revents & POLLIN) {
        process::drain_stop_wakeups();
        return;
      }
      read_available(0);
    }
  }

  void discard_typeahead() override {
    if (!terminal_) return;
    ::tcflush(fd_, TCIFLUSH);
    pending_.clear();
  }

  bool redirected() const override { return !terminal_; }

  void suspend() override {
    if (raw_) {
      ::tcsetattr(fd_, TCSANOW, &user_settings_);
      raw_ = false;
    }
  }

  void resume() override {
    if (terminal_) enter_raw_mode();
  }

  void short_pause() override { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }

 private:
  void enter_raw_mode() {
    termios raw = user_settings_;
    raw.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~(ICRNL | INLCR | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
  }

  // Reads what is there, waiting up to `timeout_ms` for the first byte, and
  // never more than a buffer ahead of the keys taken: input that never ends
  // (a device, a file, a fast pipe) is read as its keys are asked for.
  void read_available(int timeout_ms) {
    char buffer[256];
    while (!at_end_ && pending_.size() < sizeof buffer) {
      pollfd p{fd_, POLLIN, 0};
      const int n = ::poll(&p, 1, timeout_ms);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        at_end_ = true;  // end of input, or input that can no longer be read
        return;
      }
      pending_.append(buffer, static_cast<std::size_t>(got));
      timeout_ms = 0;
      if (static_cast<std::size_t>(got) < sizeof buffer) return;
    }
  }

  int fd_;
  bool terminal_;
  bool raw_ = false;
  termios user_settings_{};
  std::string pending_;
  bool at_end_ = false;
};

// Its keys are pressed one per poll, each when asked for: there is never
// typeahead to discard, and no pause is needed.
class ScriptedKeyboard : public Keyboard {
 public:
  explicit ScriptedKeyboard(std::string keys) : keys_(std::move(keys)) {}

  std::string poll_key() override {
    if (keys_.empty()) return kEndOfInputKey;
    std::string key = take_key(keys_, true);
    return key.empty() ? kEndOfInputKey : key;
  }
  void wait() override {}
  void discard_typeahead() override {}
  bool redirected() const override { return false; }
  void short_pause() override {}

 private:
  std::string keys_;
};

}  // namespace

std::unique_ptr<Keyboard> make_keyboard(int fd) { return std::make_unique<InputKeyboard>(fd); }

std::unique_ptr<Keyboard> make_scripted_keyboard(std::string keys) {
  return std::make_unique<ScriptedKeyboard>(std::move(keys));
}

}  // namespace platform
