// A Huffman code given by the length of each symbol's code, the codes
// assigned in order of length, then of symbol (as every LZH method after
// -lh2- stores its tables), read bit by bit. A code of one symbol takes no
// bits at all.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/lha/bit_input.h"

namespace lha {

class CanonicalHuffman {
 public:
  static constexpr int kLongest = 16;

  // False unless the lengths (0 for an absent symbol, up to kLongest) make
  // a complete code: a damaged table.
  bool set_lengths(const std::vector<std::uint8_t>& lengths);
  void set_single(int symbol);

  // -1 when no code matches (never for a complete code).
  int decode(BitInput& input) const;

 private:
  int single_ = -1;
  std::uint16_t count_[kLongest + 1] = {};  // codes of each length
  std::vector<std::uint16_t> symbols_;       // by length, then symbol
};

}  // namespace lha
