/*
 * Sorts symbols by code length, then finds each code by counting through the lengths bit by bit. A
 * successful set_lengths, or set_single, must come before decode.
 */
#include "tools/lha/canonical_huffman.h"

#include <algorithm>
#include <iterator>

namespace lha {

bool CanonicalHuffman::set_lengths(const std::vector<std::uint8_t>& lengths) {
  single_ = -1;
  std::fill(std::begin(count_), std::end(count_), 0);
  symbols_.clear();
  std::uint32_t space = 0;  // of 2^kLongest
  for (const std::uint8_t length : lengths) {
    if (length > kLongest) return false;
    if (length > 0) {
      ++count_[length];
      space += std::uint32_t{1} << (kLongest - length);
    }
  }
  // Lengths {1, 2, 2} fill 32768 + 16384 + 16384 = 65536 exactly.
  if (space != std::uint32_t{1} << kLongest) return false;
  for (int length = 1; length <= kLongest; ++length) {
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
      if (lengths[symbol] == length) symbols_.push_back(static_cast<std::uint16_t>(symbol));
    }
  }
  return true;
}

void CanonicalHuffman::set_single(int symbol) {
  single_ = symbol;
  symbols_.clear();
}

int CanonicalHuffman::decode(BitInput& input) const {
  if (single_ >= 0) return single_;
  // The codes of one length are consecutive numbers, after those of the
  // shorter lengths shifted left.
  unsigned code = 0;
  unsigned first = 0;
  unsigned index = 0;
  for (int length = 1; length <= kLongest; ++length) {
    code |= input.bit();
    // With lengths {1, 2, 2}, a first bit of 1 misses; first becomes 2 and index 1, so codes 10
    // and 11 give symbols_[1] and symbols_[2]. A miss keeps code at or above first, so the
    // subtraction cannot wrap.
    if (code - first < count_[length]) return symbols_[index + code - first];
    index += count_[length];
    first = (first + count_[length]) << 1;
    code <<= 1;
  }
  return -1;
}

}  // namespace lha
