// Test support: small encoders for -lh2- and -lh3- that write a given list
// of codes (bytes and copies) exactly as listed, the data those codes
// stand for, and a decoder run to its end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/lha/window_decoder.h"

namespace lha_test {

// A byte, or a copy of `length` bytes (3 to 287) from `distance` back.
struct Token {
  int code = 0;
  int distance = 0;
};
Token byte(char c);
Token copy(int length, int distance);

// The data the tokens stand for; the window starts as spaces.
std::string expand(const std::vector<Token>& tokens, int window_bits = 13);

// Bits, the first one the most significant bit of the first byte.
class BitWriter {
 public:
  void put(unsigned value, int count);
  void put_bits(const std::vector<bool>& bits);
  // The bytes, the last one filled with zero bits.
  std::string finish();

 private:
  void put_bit(bool bit);
  std::string bytes_;
  unsigned current_ = 0;
  int used_ = 0;
};

std::string encode_lh2(const std::vector<Token>& tokens);

struct Lh3Block {
  std::vector<Token> tokens{};
  // Code lengths of the 286 byte and length codes; empty for a complete
  // table of 8 and 9 bits. Ignored when `single_code` is set.
  std::vector<std::uint8_t> code_lengths{};
  std::optional<int> single_code{};      // a table of one code, of no bits
  bool own_distances = false;            // 7 bits each, instead of the fixed table
  std::optional<int> single_distance{};  // top bits of every distance
  std::optional<std::uint16_t> stated_count{};  // a lie about the codes in the block
};

std::string encode_lh3(const std::vector<Lh3Block>& blocks);

struct Decoded {
  std::string data;
  bool damaged = false;
};

// Reads the decoder dry, in pieces of `piece` bytes.
Decoded decode_fully(lha::WindowDecoder& decoder, std::size_t piece = 1000);

// A source over the bytes, as the archive gives a decoder its data.
lha::ByteSource source_of(const std::string& bytes);

}  // namespace lha_test
