#include "tools/lha/lh3_decoder.h"

#include <iterator>
#include <vector>

namespace lha {
namespace {

// Three one-bit codes cannot be the start of a sound table: they stand for
// a table of a single symbol, which follows.
bool marks_single(const std::vector<std::uint8_t>& lengths) {
  return lengths[0] == 1 && lengths[1] == 1 && lengths[2] == 1;
}

}  // namespace

int Lh3Decoder::next_code() {
  if (block_left_ == 0 && !read_block_head()) return -1;
  --block_left_;
  const int code = codes_.decode(input_);
  if (code < 0) return -1;
  return code == kCodes - 1 ? code + static_cast<int>(input_.bits(8)) : code;
}

std::int64_t Lh3Decoder::next_distance(std::uint64_t) {
  const int high = distances_.decode(input_);
  if (high < 0) return -1;
  return (high << 6 | static_cast<int>(input_.bits(6))) + 1;
}

bool Lh3Decoder::read_block_head() {
  block_left_ = input_.bits(16);
  if (block_left_ == 0) block_left_ = 0x10000;  // the count wraps round
  return read_code_lengths() && read_distance_lengths() && !input_.used_up();
}

bool Lh3Decoder::read_code_lengths() {
  // A bit for each symbol; after a 1, four bits of its length less one.
  std::vector<std::uint8_t> lengths(kCodes, 0);
  for (int symbol = 0; symbol < kCodes; ++symbol) {
    if (input_.bit()) lengths[symbol] = static_cast<std::uint8_t>(input_.bits(4) + 1);
    if (symbol == 2 && marks_single(lengths)) {
      const int single = static_cast<int>(input_.bits(9));
      codes_.set_single(single);
      return single < kCodes;
    }
  }
  return codes_.set_lengths(lengths);
}

bool Lh3Decoder::read_distance_lengths() {
  std::vector<std::uint8_t> lengths(kDistanceCodes, 0);
  if (!input_.bit()) {
    std::uint8_t length = 2;
    std::size_t grow = 0;
    for (int symbol = 0; symbol < kDistanceCodes; ++symbol) {
      while (grow < std::size(kFixedLengthGrowsAt) && kFixedLengthGrowsAt[grow] == symbol) {
        ++length;
        ++grow;
      }
      lengths[symbol] = length;
    }
    return distances_.set_lengths(lengths);
  }
  // Four bits of length for each symbol.
  for (int symbol = 0; symbol < kDistanceCodes; ++symbol) {
    lengths[symbol] = static_cast<std::uint8_t>(input_.bits(4));
    if (symbol == 2 && marks_single(lengths)) {
      distances_.set_single(static_cast<int>(input_.bits(7)));
      return true;
    }
  }
  return distances_.set_lengths(lengths);
}

}  // namespace lha
