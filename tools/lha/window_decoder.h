// The sliding-window half that the methods decoded here share: each code
// is a byte (0-255) or the length of a copy from up to a window back, and
// the data ends at its stated size. How codes, lengths and distances are
// coded is the subclass's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/lha/bit_input.h"

namespace lha {

class WindowDecoder {
 public:
  virtual ~WindowDecoder() = default;
  WindowDecoder(const WindowDecoder&) = delete;
  WindowDecoder& operator=(const WindowDecoder&) = delete;

  // Decodes up to `length` more bytes into `out` and says how many: none
  // once the stated size is reached or the stream was found damaged.
  std::size_t read(std::uint8_t* out, std::size_t length);

  // A bad code or table, or more bits asked for than the data holds. (A
  // table of one code takes no bits: past the end a block may still run
  // its course, at most 65536 codes, before the next head runs out.)
  bool damaged() const { return damaged_ || input_.used_up(); }

  static constexpr int kLongestCopy = 1024;

 protected:
  // The window starts as 2^window_bits spaces.
  WindowDecoder(ByteSource source, std::uint64_t size, int window_bits)
      : input_(std::move(source)), size_(size), window_(std::size_t{1} << window_bits, ' ') {}

  // The next code: a byte below 256, else a copy; -1 for damage.
  virtual int next_code() = 0;
  // The length of the copy that `code` begins, at most kLongestCopy; by
  // default code 256 + n copies n + 3 bytes. -1 for damage.
  virtual int copy_length(int code) { return code - 256 + 3; }
  // How far back that copy starts, from 1 to the window's size; `counted`
  // is the length of the data before the copy. -1 for damage.
  virtual std::int64_t next_distance(std::uint64_t counted) = 0;

  BitInput input_;

 private:
  void put(std::uint8_t byte) {
    window_[position_] = byte;
    position_ = (position_ + 1) & (window_.size() - 1);
  }

  std::uint64_t size_;
  std::uint64_t produced_ = 0;  // bytes handed out
  std::uint64_t counted_ = 0;   // bytes that the codes read so far make
  std::vector<std::uint8_t> window_;
  std::size_t position_ = 0;   // where the next byte goes in `window_`
  std::size_t copy_from_ = 0;  // the copy under way
  std::size_t copy_left_ = 0;
  bool damaged_ = false;
};

}  // namespace lha
