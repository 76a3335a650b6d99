#include "platform/console.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/terminal_size.h"
#include "process/stop_request.h"

namespace platform {

Console::Console(std::unique_ptr<Display> display, std::unique_ptr<Keyboard> keyboard)
    : display_(std::move(display)), keyboard_(std::move(keyboard)) {
  screen_.set_observer(display_.get());
}

void Console::refresh() { display_->refresh(screen_); }

void Console::set_colour(std::optional<int> foreground, std::optional<int> background) {
  screen_.set_colour(foreground, background);
}

void Console::locate(std::optional<int> row, std::optional<int> column) {
  screen_.locate(row, column);
  refresh();
}

void Console::set_text_window(int top, int bottom) {
  screen_.set_text_window(top, bottom);
  refresh();
}

void Console::reset_text_window() {
  screen_.reset_text_window();
  refresh();
}

void Console::clear_window() {
  screen_.clear_window();
  refresh();
}

int Console::cursor_row() const { return screen_.cursor_row(); }

void Console::print_text(std::string_view text) {
  screen_.print_text(text);
  refresh();
}

void Console::print_line(std::string_view text) {
  screen_.print_line(text);
  refresh();
}

void Console::print_number(int value) {
  screen_.print_number(value);
  refresh();
}

std::string Console::poll_key() {
  refresh();
  return keyboard_->poll_key();
}

void Console::beep() { screen_.beep(); }

namespace {
const std::string kEnter = "\r";
const std::string kCtrlC = "\x03";
}  // namespace

// Byte 03h is Ctrl+C from a terminal, whose raw mode makes it a byte
// instead of the signal; from a pipe or a file it is a key like any other.
bool Console::break_pressed(const std::string& key) const {
  return key == kCtrlC && !keyboard_->redirected();
}

// Each round draws first: a wait that ended without a key may have ended
// for a new terminal size.
std::string Console::wait_for_key() {
  refresh();
  display_->show_key_wait(screen_);
  if (!keyboard_->redirected() && !display_->seen()) return kEnter;
  for (;;) {
    std::string key = poll_key();
    if (break_pressed(key)) throw RunStopped{SIGINT};
    if (const int stop = process::stop_signal(); stop != 0) throw RunStopped{stop};
    if (!key.empty()) return key;
    keyboard_->wait();
  }
}

void Console::begin_command() {
  refresh();
  keyboard_->suspend();
  display_->suspend();
}

void Console::write_command_output(std::string_view bytes) {
  screen_.write_output(bytes);
  refresh();
}

void Console::end_command() {
  display_->resume();
  keyboard_->resume();
  screen_.after_command();
  refresh();
}

int Console::wakeup_fd() const { return resize_wakeup_fd(); }

void Console::redraw_if_resized() {
  drain_resize_wakeups();
  refresh();
}

void Console::finish() {
  display_->finish(screen_);
  const char* dump_file = std::getenv("VORNALE_SCREEN");
  if (dump_file == nullptr || *dump_file == '\0') return;
  std::ofstream out(dump_file, std::ios::binary | std::ios::trunc);
  out << screen_dump(screen_);
  out.close();
  // The run's result does not depend on the dump; say so and go on.
  if (!out) std::fprintf(stderr, "vornale: cannot write the screen dump to %s\n", dump_file);
}

}  // namespace platform
