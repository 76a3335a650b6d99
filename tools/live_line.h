// The tools' console lines (CP437 text ending in CR LF), with room for one
// line in progress: shown and redrawn in place with a carriage return while
// someone watches the output, then overwritten by the line's final text.
// Output that nobody watches (a file, a run's transcript) gets the final
// lines only, the same bytes as when nothing was in progress.
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

namespace tools {

// The variable a run sets, to "1", for the programs it starts while its
// screen is drawn as the output comes; their standard output is then the
// pipe the screen reads.
constexpr const char* kLiveOutputVariable = "VORNALE_LIVE_OUTPUT";

// Whether someone watches `fd` as it is written: a terminal, or a pipe
// while the live output variable says so (a redirection to a file or to
// NUL is no pipe).
bool output_is_live(int fd);

class LiveLine {
 public:
  explicit LiveLine(std::FILE* file) : file_(file) {}

  // Writes `text` and CR LF, over the line in progress if one is shown.
  void line(std::string_view text);
  // Shows `text` (at most 79 columns) as the line in progress, in place of
  // the one shown; nothing when the output is not live. The first call
  // finds out whether it is.
  void show(std::string_view text);
  // Blanks the line in progress, if one is shown, and goes back to its
  // start: for a message about to be written on another stream.
  void clear();

 private:
  bool live();
  void pad_and_flush(std::string_view text, const char* end);

  std::FILE* file_;
  std::optional<bool> live_;
  std::size_t shown_ = 0;  // columns of the line in progress; 0 when none is
};

}  // namespace tools
