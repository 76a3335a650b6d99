// The sliding-window half that -lh2- and -lh3- share: each code is a byte
// (0-255) or the length of a copy (256 + n copies n + 3 bytes) from up to
// 8 KB back, and the data ends at its stated size. The Huffman codes that
// carry the codes and distances are the subclass's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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

  // A bad code or table, or more bits asked for than the data holds.
  bool damaged() const { return damaged_ || input_.used_up(); }

  static constexpr int kWindowBits = 13;     // 8 KB
  static constexpr int kLongestCode = 540;   // a copy of 287 bytes

 protected:
  WindowDecoder(ByteSource source, std::uint64_t size) : input_(std::move(source)), size_(size) {}

  // The next byte or length code, up to kLongestCode; -1 for damage.
  virtual int next_code() = 0;
  // How far back the copy that the last code began starts, 1 to 8 KB;
  // `counted` is the length of the data before that copy. -1 for damage.
  virtual int next_distance(std::uint64_t counted) = 0;

  BitInput input_;

 private:
  void put(std::uint8_t byte) {
    window_[position_] = byte;
    position_ = (position_ + 1) & (window_.size() - 1);
  }

  std::uint64_t size_;
  std::uint64_t produced_ = 0;  // bytes handed out
  std::uint64_t counted_ = 0;   // bytes that the codes read so far make
  std::array<std::uint8_t, std::size_t{1} << kWindowBits> window_ = filled_with_spaces();
  std::size_t position_ = 0;   // where the next byte goes in `window_`
  std::size_t copy_from_ = 0;  // the copy under way
  std::size_t copy_left_ = 0;
  bool damaged_ = false;

  static std::array<std::uint8_t, std::size_t{1} << kWindowBits> filled_with_spaces() {
    std::array<std::uint8_t, std::size_t{1} << kWindowBits> window;
    window.fill(' ');
    return window;
  }
};

}  // namespace lha
