// Buffered output of the interpreter to a host descriptor it does not own,
// or to the sink of the program it runs in: CP437 bytes as given, lines
// ended with CR LF.
#pragma once

#include <string>
#include <string_view>

#include "dos/bundled_programs.h"

namespace command {

class Output {
 public:
  explicit Output(int fd = 1) : fd_(fd) {}
  explicit Output(dos::OutputSink* sink) : fd_(-1), sink_(sink) {}
  ~Output() { flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  int fd() const { return fd_; }       // -1 when it goes to a sink
  dos::OutputSink* sink() const { return sink_; }
  void text(std::string_view bytes);
  void line(std::string_view bytes = {});  // bytes, then CR LF
  // Writes what is buffered. A failed write (full disk, closed pipe) drops
  // the rest; its errno is kept for error().
  void flush();
  // The errno of the first write that failed; 0 while every write went whole.
  int error() const { return error_; }

 private:
  int fd_;
  dos::OutputSink* sink_ = nullptr;
  std::string buffer_;
  int error_ = 0;
};

}  // namespace command
