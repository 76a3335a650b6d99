// The tool's output: lines of CP437 bytes ending in CR LF, each written at
// once so that a conversion script's screen shows progress as it goes (the
// lines due at the same moment together), and on a watched console the
// line of an entry in progress (tools/live_line.h).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "tools/live_line.h"

namespace lha {

class Output {
 public:
  explicit Output(std::FILE* file) : console_(file) {}
  ~Output() { write_held(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void line(std::string_view text);
  // The line of the entry in progress, redrawn in place; line() ends it.
  void progress(std::string_view text);

  // The lines given from hold() to the matching release() are written
  // together at the release, in one write.
  void hold() { ++held_; }
  void release();

 private:
  void write_held();

  tools::LiveLine console_;
  int held_ = 0;
  std::string lines_held_;  // CR LF between them
  bool progress_shown_ = false;
};

// Holds an output's lines while it lives.
class HeldLines {
 public:
  explicit HeldLines(Output& out) : out_(out) { out_.hold(); }
  ~HeldLines() { out_.release(); }
  HeldLines(const HeldLines&) = delete;
  HeldLines& operator=(const HeldLines&) = delete;

 private:
  Output& out_;
};

}  // namespace lha
