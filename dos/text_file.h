// DOS text files: lines end with CR LF when written; when read, CR ends a
// line and an LF right after it is skipped, NUL bytes are dropped, a last
// line without CR LF is read whole, and a byte 1Ah ends the file.
#pragma once

#include <string>
#include <string_view>

#include "dos/error.h"

namespace dos {

// Reads lines from a host descriptor it owns (closed by the destructor).
class TextReader {
 public:
  explicit TextReader(int fd);
  ~TextReader();
  TextReader(TextReader&&) noexcept;
  TextReader& operator=(TextReader&&) noexcept;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // True when no byte remains or the next byte is 1Ah.
  bool at_end();
  // The next line without its end; input_past_end when nothing is left,
  // device_error for a failed read.
  Result<std::string> read_line();
  Error close();

 private:
  bool fill();
  int fd_ = -1;
  std::string buffer_;
  std::size_t position_ = 0;
  bool eof_ = false;
  Error read_error_ = Error::none;
};

// Writes CR LF lines to a host descriptor it owns, buffered; close() and
// the destructor flush, and nothing is added after the last line. A failed
// write drops what was buffered and reports disk_full (ENOSPC) or the
// write's own error.
class TextWriter {
 public:
  explicit TextWriter(int fd);
  ~TextWriter();
  TextWriter(TextWriter&&) noexcept;
  TextWriter& operator=(TextWriter&&) noexcept;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  Error write_text(std::string_view text);  // no line end
  Error write_line(std::string_view text);  // text, then CR LF
  Error flush();                            // disk_full when the disk is full
  Error close();

 private:
  int fd_ = -1;
  std::string buffer_;
};

}  // namespace dos
