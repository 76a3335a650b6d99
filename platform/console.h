// The text console of the program: the screen model, the display that draws
// it (a terminal, or a plain transcript when standard output is not one) and
// the keyboard. The program's screens call these operations only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace platform {

// Draws the screen model somewhere.
class Display : public ScreenObserver {
 public:
  // Brings what is shown up to date with the model.
  virtual void refresh(const ScreenModel& screen) = 0;
  // The run ends: leave the final screen (terminal) or write its rows
  // (transcript).
  virtual void finish(const ScreenModel& screen) = 0;
  // A command is about to run / has ended (terminal modes are handed over).
  virtual void suspend() {}
  virtual void resume() {}
  // True when output does not reach a terminal.
  virtual bool redirected() const = 0;
  // True when someone can see what is shown as it is shown: a terminal
  // (a dumb one included), not a file or a pipe.
  virtual bool seen() const { return !redirected(); }
  // A key is about to be awaited: a transcript writes the screen as it
  // stands, since it is read now.
  virtual void show_key_wait(const ScreenModel&) {}
  // The errno of the first write that failed (the run's screen is then
  // lost from there on); 0 while every write succeeded.
  virtual int write_error() const { return 0; }
};

// ECMA-48 drawing of changed cells with CP437 glyphs as UTF-8 when `fd` is a
// terminal and TERM is not "dumb" (NO_COLOR set: no colours); else a
// transcript: rows scrolling off the top as UTF-8 lines, the screen as it
// stands at each key wait, then the final rows, no row written twice.
std::unique_ptr<Display> make_display(int fd);
// Draws nothing at all and counts as a screen, not as redirected (tests).
std::unique_ptr<Display> make_null_display();

// Keys from standard input: a character, or NUL and a scan code for arrow and
// function keys given as escape sequences.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // At once: "" when no key waits. At the end of input: a key other than R.
  virtual std::string poll_key() = 0;
  // Blocks, without spinning, until poll_key would return a key, the
  // terminal's size changed or a stop signal came.
  virtual void wait() = 0;
  virtual void discard_typeahead() = 0;
  virtual bool redirected() const = 0;  // input is not a terminal
  // The short pause before typeahead is discarded (the error report).
  virtual void short_pause() {}
  // A command is about to run / has ended: the user's terminal settings
  // (and the break key) go to it and come back.
  virtual void suspend() {}
  virtual void resume() {}
};

// Also catches the stop signals (process/stop_request.h).
std::unique_ptr<Keyboard> make_keyboard(int fd);
// Keys given in advance, then the end of input (tests). Escape sequences in
// them are decoded as a terminal's are; it counts as a keyboard, not as
// redirected input, and has no typeahead to discard.
std::unique_ptr<Keyboard> make_scripted_keyboard(std::string keys);

// Thrown when the run is to stop: by Console::wait_for_key for the break
// key pressed at a key wait (as a DOS program waiting at the keyboard ends
// on Ctrl+Break) or a stop signal that came, and by run_command for a stop
// signal that came before or while the command ran. The run ends with
// 128 + signal_number.
struct RunStopped {
  int signal_number;
};

class Console {
 public:
  Console(std::unique_ptr<Display> display, std::unique_ptr<Keyboard> keyboard);

  void set_colour(std::optional<int> foreground, std::optional<int> background = std::nullopt);
  void locate(std::optional<int> row, std::optional<int> column = std::nullopt);
  void set_text_window(int top, int bottom);
  void reset_text_window();
  void clear_window();
  int cursor_row() const;
  void print_text(std::string_view text);
  void print_line(std::string_view text);
  void print_number(int value);
  std::string poll_key();
  void beep();

  // Shows the screen to whoever reads it (a transcript writes it), then
  // blocks without spinning until a key is there and returns it. Keys from
  // a terminal while nobody sees the screen (output to a file or a pipe)
  // are not waited for: every wait takes Enter at once. Ctrl+C from a
  // terminal, or a stop signal that came, throws RunStopped.
  std::string wait_for_key();

  // Around a command run: output written into the model, modes handed over.
  void begin_command();
  void write_command_output(std::string_view bytes);
  void end_command();
  // While a command runs without output: a descriptor that turns readable
  // when the terminal's size changed (-1 when none is watched), and the
  // redraw it calls for, which empties it.
  int wakeup_fd() const;
  void redraw_if_resized();

  ScreenModel& screen() { return screen_; }
  const ScreenModel& screen() const { return screen_; }
  Display& display() { return *display_; }
  Keyboard& keyboard() { return *keyboard_; }

  // The final draw; with VORNALE_SCREEN set, the dump written there.
  void finish();

 private:
  void refresh();
  bool break_pressed(const std::string& key) const;
  ScreenModel screen_;
  std::unique_ptr<Display> display_;
  std::unique_ptr<Keyboard> keyboard_;
};

// The dump of a screen: 25 rows of 80 UTF-8 glyphs, 25 rows of 160 hex
// digits (attributes), "CURSOR row col"; each line ends with "\n".
std::string screen_dump(const ScreenModel& screen);

// The UTF-8 text of a CP437 byte (0x00-0x1F as their glyphs).
std::string_view cp437_glyph(unsigned char byte);

}  // namespace platform
