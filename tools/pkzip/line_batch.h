// PKZIP.EXE's finished lines, gathered and written together: the lines that
// come within a short while go out in one write, rather than one write (and
// one read on the other end of a pipe) each. Nothing is held longer than
// that while lines keep coming; whoever is about to wait, or to write
// anything else, flushes first.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace pkzip {

class LineBatch {
 public:
  using Clock = std::chrono::steady_clock;
  // `write` takes lines joined with CR LF, without the last one's.
  explicit LineBatch(std::function<void(std::string_view)> write,
                     Clock::duration most_held = std::chrono::milliseconds(100),
                     Clock::time_point (*now)() = &Clock::now)
      : write_(std::move(write)), most_held_(most_held), now_(now) {}
  LineBatch(const LineBatch&) = delete;
  LineBatch& operator=(const LineBatch&) = delete;
  ~LineBatch() { flush(); }

  // Holds `line`; writes what is held once the first of it has waited long enough.
  void add(std::string_view line);
  // Writes what is held, if anything.
  void flush();

 private:
  std::function<void(std::string_view)> write_;
  Clock::duration most_held_;
  Clock::time_point (*now_)();
  std::string held_;
  std::size_t held_lines_ = 0;
  Clock::time_point first_held_{};
};

}  // namespace pkzip
