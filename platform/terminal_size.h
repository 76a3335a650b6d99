// The terminal's size, and the news that it changed (SIGWINCH), for the
// display that fits the 80x25 screen into it.
#pragma once

namespace platform {

struct TerminalSize {
  int rows = 25;
  int columns = 80;
  bool operator==(const TerminalSize&) const = default;
};

// What the terminal on `fd` reports (TIOCGWINSZ). A terminal that reports no
// size, or 0 for a dimension, counts as 80x25 in it.
TerminalSize read_terminal_size(int fd);

// Installs the SIGWINCH handler once. It only counts the signal and writes
// one byte into a pipe, so a storm of them costs nothing between draws.
void watch_resizes();

// How many SIGWINCH came so far; a display compares it with the count it
// last saw before each draw.
unsigned resize_count();

// A descriptor that turns readable when a SIGWINCH came (-1 before
// watch_resizes), so that a key wait wakes up for a redraw; drain_resize_wakeups
// empties it.
int resize_wakeup_fd();
void drain_resize_wakeups();

}  // namespace platform
