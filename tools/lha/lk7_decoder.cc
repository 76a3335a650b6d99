/*
 * Supplies WindowDecoder with codes, copy lengths and distances read from one bit stream.
 * next_code reads a new block head whenever the current block is used up, and the head replaces
 * the code and distance tables that later calls decode with. Low bits follow their code directly
 * in the stream, so the calls must keep the stream's order. A result of -1 means the data cannot
 * be decoded.
 */
#include "tools/lha/lk7_decoder.h"

#include <algorithm>
#include <vector>

namespace lha {
namespace {

constexpr int kLengthCodes = 31;    // of the table that codes the code lengths
constexpr int kDistanceCodes = 63;

}  // namespace

int Lk7Decoder::next_code() {
  // A block of no codes is followed by another head; each takes bits, so
  // running out of data ends this.
  while (block_left_ == 0) {
    if (!read_block_head()) return -1;
  }
  --block_left_;
  const int code = codes_.decode(input_);
  return code < kCodes ? code : -1;
}

int Lk7Decoder::copy_length(int code) {
  // Codes 256 to 263 are lengths 3 to 10. From 264 on, each group of four codes has one more low
  // bit: 264 has one and gives 11 or 12, 284 has six and starts at 259. The last code is 514
  // outright, with no low bits.
  if (code < 264) return code - 256 + 3;
  if (code == kCodes - 1) return 514;
  const int low_bits = (code - 260) / 4;
  return ((4 + code % 4) << low_bits) + static_cast<int>(input_.bits(low_bits)) + 3;
}

std::int64_t Lk7Decoder::next_distance(std::uint64_t) {
  const int code = distances_.decode(input_);
  if (code < 0 || code >= kDistanceCodes) return -1;
  // Codes 0 to 3 are distances 1 to 4. Code 4 has one low bit, (2 << 1) + 0 or 1 + 1, so 5 or 6.
  if (code < 4) return code + 1;
  const int low_bits = (code - 2) / 2;
  if (low_bits > kWindowBits) return -1;  // farther than the window
  return (std::int64_t{2 + code % 2} << low_bits) + input_.bits(low_bits) + 1;
}

bool Lk7Decoder::read_block_head() {
  block_left_ = input_.bits(16);
  CanonicalHuffman lengths;
  const int count = static_cast<int>(input_.bits(5));
  // A count of 0 means a table of one symbol, named by the next bits and taking no bits when
  // decoded.
  if (count == 0) {
    lengths.set_single(static_cast<int>(input_.bits(5)));
  } else {
    std::vector<std::uint8_t> table(count, 0);
    for (int symbol = 0; symbol < count; ++symbol) {
      const int length = read_length();
      if (length < 0) return false;
      table[symbol] = static_cast<std::uint8_t>(length);
      // The skipped entries keep their 0. A skip past the end is harmless, as the loop tests the
      // count before the next write.
      if (symbol == 2) symbol += static_cast<int>(input_.bits(2));  // lengths of 0 after the third
    }
    if (!lengths.set_lengths(table)) return false;
  }
  // The tables must be read in this order. Data that ran out on the way is caught by the last
  // test.
  return read_code_table(lengths) && read_distance_table() && !input_.used_up();
}

bool Lk7Decoder::read_code_table(const CanonicalHuffman& lengths) {
  // Nine bits can say up to 511, so the count is held to the codes there are.
  const int count = std::min(static_cast<int>(input_.bits(9)), kCodes);
  if (count == 0) {
    const int single = static_cast<int>(input_.bits(9));
    codes_.set_single(single);
    return single < kCodes;
  }
  // Codes 0-2 of the length table skip symbols (1, 3-18, 20-531 of them),
  // code n above them gives a length of n - 2.
  std::vector<std::uint8_t> table(count, 0);
  // A skip may carry symbol past count, which just ends the loop.
  for (int symbol = 0; symbol < count && !input_.used_up();) {
    const int code = lengths.decode(input_);
    if (code < 0 || code - 2 > CanonicalHuffman::kLongest) return false;
    if (code == 0) {
      symbol += 1;
    } else if (code == 1) {
      symbol += static_cast<int>(input_.bits(4)) + 3;
    } else if (code == 2) {
      symbol += static_cast<int>(input_.bits(9)) + 20;
    } else {
      table[symbol++] = static_cast<std::uint8_t>(code - 2);
    }
  }
  return codes_.set_lengths(table);
}

bool Lk7Decoder::read_distance_table() {
  const int count = static_cast<int>(input_.bits(6));
  if (count == 0) {
    distances_.set_single(static_cast<int>(input_.bits(6)));
    // Any 6-bit value is accepted here; next_distance does the range check when a distance is
    // really asked for.
    return true;
  }
  std::vector<std::uint8_t> table(count, 0);
  for (int symbol = 0; symbol < count; ++symbol) {
    const int length = read_length();
    if (length < 0) return false;
    table[symbol] = static_cast<std::uint8_t>(length);
  }
  return distances_.set_lengths(table);
}

int Lk7Decoder::read_length() {
  int length = static_cast<int>(input_.bits(3));
  if (length == 7) {
    // The 0 bit that ends the run is consumed too: 7 followed by 1, 1, 0 is a length of 9.
    while (input_.bit()) {
      if (++length > CanonicalHuffman::kLongest) return -1;
    }
  }
  return length;
}

}  // namespace lha
