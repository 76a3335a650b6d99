/*
 * Turns the bytes of an owned descriptor into lines, and lines back into bytes, through one buffer
 * per object. Reading rests on fill(), which keeps the last chunk read and asks for another only
 * when position_ has passed its end; at_end() and read_line() can therefore look at a byte without
 * taking it. Writing gathers text in memory until the flush size, flush() or close() sends it on.
 * In both classes an fd_ of -1 marks an object that is closed or moved from, and closing it again
 * does nothing.
 */
#include "dos/text_file.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "dos/full_io.h"

namespace dos {

namespace {

constexpr char end_of_file_mark = '\x1a';
constexpr std::size_t chunk_size = 4096;
constexpr std::size_t writer_flush_size = 16384;

}  // namespace

TextReader::TextReader(int fd) : fd_(fd) {}

TextReader::~TextReader() { close(); }

// The source gives up its descriptor, so that only one of the two objects closes it.
TextReader::TextReader(TextReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      position_(std::exchange(other.position_, 0)),
      eof_(std::exchange(other.eof_, true)),
      read_error_(std::exchange(other.read_error_, Error::none)) {}

TextReader& TextReader::operator=(TextReader&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    position_ = std::exchange(other.position_, 0);
    eof_ = std::exchange(other.eof_, true);
    read_error_ = std::exchange(other.read_error_, Error::none);
  }
  return *this;
}

// Makes at least one unread byte available; false at the end of the data
// (or after a failed read, kept in read_error_).
bool TextReader::fill() {
  if (position_ < buffer_.size()) return true;
  buffer_.clear();
  position_ = 0;
  while (!eof_ && fd_ >= 0) {
    char chunk[chunk_size];
    ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      // A failed read counts as the end too, so nothing is read after it. The error stays, and
      // read_line() reports it on each call from then on.
      read_error_ = Error::device_error;
      eof_ = true;
      break;
    }
    if (got == 0) {
      eof_ = true;
      break;
    }
    buffer_.assign(chunk, static_cast<std::size_t>(got));
    return true;
  }
  return false;
}

bool TextReader::at_end() {
  if (!fill()) return true;
  return buffer_[position_] == end_of_file_mark;
}

Result<std::string> TextReader::read_line() {
  if (at_end()) {
    if (read_error_ != Error::none) return read_error_;
    return Error::input_past_end;
  }
  std::string line;
  while (fill()) {
    char c = buffer_[position_];
    if (c == end_of_file_mark) break;  // left unread: the file ends here
    ++position_;
    if (c == '\r') {
      // CR may be the last byte of one chunk and LF the first of the next, hence the fill()
      // between them. If that read fails, the finished line is still returned and the next call
      // reports the error.
      if (fill() && buffer_[position_] == '\n') ++position_;
      return line;
    }
    // An LF that follows no CR is an ordinary character: "A\nB\r\n" is the one line "A\nB".
    if (c != '\0') line += c;
  }
  // The part of a line gathered before a failed read is given up for the error.
  if (read_error_ != Error::none) return read_error_;
  return line;
}

Error TextReader::close() {
  if (fd_ < 0) return Error::none;
  // fd_ is cleared before the call, so a close that fails is not tried again on a number that may
  // have been reused.
  int fd = std::exchange(fd_, -1);
  eof_ = true;
  buffer_.clear();
  position_ = 0;
  return ::close(fd) == 0 ? Error::none : from_errno(errno);
}

TextWriter::TextWriter(int fd) : fd_(fd) {}

TextWriter::~TextWriter() { close(); }

TextWriter::TextWriter(TextWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)) {
  // A moved-from string has no certain content; emptied, it leaves the source nothing to flush.
  other.buffer_.clear();
}

TextWriter& TextWriter::operator=(TextWriter&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    other.buffer_.clear();
  }
  return *this;
}

Error TextWriter::write_text(std::string_view text) {
  if (fd_ < 0) return Error::device_error;
  buffer_ += text;
  // An error returned here may concern text from earlier calls, since the whole buffer is written
  // at once.
  if (buffer_.size() >= writer_flush_size) return flush();
  return Error::none;
}

Error TextWriter::write_line(std::string_view text) {
  if (fd_ < 0) return Error::device_error;
  buffer_ += text;
  buffer_ += "\r\n";
  if (buffer_.size() >= writer_flush_size) return flush();
  return Error::none;
}

Error TextWriter::flush() {
  if (buffer_.empty()) return Error::none;
  if (fd_ < 0) return Error::device_error;
  Error error = write_all(fd_, buffer_) ? Error::none : from_errno(errno);
  // What could not be written is dropped, so that close() does not try it again.
  buffer_.clear();
  return error;
}

Error TextWriter::close() {
  if (fd_ < 0) return Error::none;
  // Flushing comes first because it needs fd_. The descriptor is closed even when the flush fails,
  // and the flush's error is the one reported.
  Error error = flush();
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && error == Error::none) error = from_errno(errno);
  return error;
}

}  // namespace dos
