// The compressed data of an entry as bits, most significant first, the
// order in which the LZH methods write them. Past the end of the data it
// gives zero bits and counts them, so that a decoder can tell a stream that
// ran out from one that ended in place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace lha {

// Fills up to `length` bytes of `buffer` and says how many; fewer, down to
// none, at the end of the data.
using ByteSource = std::function<std::size_t(std::uint8_t* buffer, std::size_t length)>;

class BitInput {
 public:
  explicit BitInput(ByteSource source) : source_(std::move(source)) {}

  unsigned bit();
  // Up to 16 bits, the first one read the most significant.
  unsigned bits(int count);

  // True once a decoder asked for more than a few bits past the end: a
  // sound stream holds every bit it needs.
  bool used_up() const { return bits_past_end_ > kSlackBits; }

 private:
  static constexpr std::uint64_t kSlackBits = 16;

  ByteSource source_;
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  unsigned byte_ = 0;    // the byte being read, its next bit at the top
  int bits_left_ = 0;    // of `byte_`
  bool ended_ = false;
  std::uint64_t bits_past_end_ = 0;
};

}  // namespace lha
