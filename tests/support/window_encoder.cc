/*
 * Packs a list of tokens into the bit stream a decoder would read, and separately works out the
 * plain bytes the same tokens stand for, so that a decoder's output can be compared with them.
 * Both encoders write through a BitWriter, whose finish() must come last because it flushes the
 * unfinished byte. encode_lh2 carries its adaptive trees on from token to token, whereas
 * encode_lh3 starts each block with its own table choices and then codes from them.
 */
#include "tests/support/window_encoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "tools/lha/adaptive_huffman.h"

namespace lha_test {
namespace {

constexpr int kCodes = 286;

// Codes numbered in order of length, then of symbol.
struct Code {
  unsigned bits = 0;
  int length = 0;
};

// Codes of one length are consecutive numbers, and the shift after each length makes room for one
// more bit. With 226 lengths of 8 and 60 of 9, the first group gets 0 to 225; the second starts at
// 226 * 2 = 452 and ends at 511.
std::vector<Code> canonical(const std::vector<std::uint8_t>& lengths) {
  std::vector<Code> codes(lengths.size());
  unsigned next = 0;
  for (int length = 1; length <= 16; ++length) {
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
      if (lengths[symbol] == length) codes[symbol] = {next++, length};
    }
    next <<= 1;
  }
  return codes;
}

std::vector<std::uint8_t> default_code_lengths() {
  // 226 codes of 8 bits and 60 of 9 fill the code space exactly.
  std::vector<std::uint8_t> lengths(kCodes, 8);
  std::fill(lengths.begin() + 226, lengths.end(), 9);
  return lengths;
}

// These lengths fill the code space too: in 512ths, 128 + 64 + 48 + 56 + 72 + 94 + 50 = 512.
std::vector<std::uint8_t> fixed_distance_lengths() {
  std::vector<std::uint8_t> lengths(128);
  for (int symbol = 0; symbol < 128; ++symbol) {
    lengths[symbol] = symbol < 1 ? 2 : symbol < 3 ? 4 : symbol < 6 ? 5 : symbol < 13 ? 6
                      : symbol < 31 ? 7 : symbol < 78 ? 8 : 9;
  }
  return lengths;
}

// With flags, a length is a 1 bit and then the length less one; without them it is the plain
// number, so a length of 1 looks different in each form.
void put_single(BitWriter& out, bool present_flags, unsigned symbol, int symbol_bits) {
  // Three codes of one bit: a table of one symbol follows.
  for (int i = 0; i < 3; ++i) {
    if (present_flags) out.put(1, 1);
    out.put(present_flags ? 0 : 1, 4);
  }
  out.put(symbol, symbol_bits);
}

}  // namespace

void BitWriter::put(unsigned value, int count) {
  for (int i = count - 1; i >= 0; --i) put_bit((value >> i) & 1u);
}

void BitWriter::put_bits(const std::vector<bool>& bits) {
  for (bool bit : bits) put_bit(bit);
}

std::string BitWriter::finish() {
  while (used_ != 0) put_bit(false);
  return bytes_;
}

void BitWriter::put_bit(bool bit) {
  current_ = static_cast<unsigned>(current_ << 1 | bit);
  if (++used_ == 8) {
    bytes_ += static_cast<char>(current_);
    current_ = 0;
    used_ = 0;
  }
}

Token byte(char c) { return {static_cast<unsigned char>(c), 0}; }
Token copy(int length, int distance) { return {length - 3 + 256, distance}; }

std::string expand(const std::vector<Token>& tokens, int window_bits) {
  const std::size_t mask = (std::size_t{1} << window_bits) - 1;
  std::string window(mask + 1, ' ');
  std::string out;
  for (const Token& token : tokens) {
    const int length = token.code < 256 ? 1 : token.code - 256 + 3;
    for (int i = 0; i < length; ++i) {
      // Going byte by byte lets a copy overlap its own output. The mask wraps a distance that
      // reaches before the start: at size 0, distance 1 reads slot 8191 of a 13-bit window, a
      // space.
      const char c = token.code < 256 ? static_cast<char>(token.code)
                                      : window[(out.size() - token.distance) & mask];
      window[out.size() & mask] = c;
      out += c;
    }
  }
  return out;
}

std::string encode_lh2(const std::vector<Token>& tokens) {
  lha::AdaptiveHuffman codes = lha::AdaptiveHuffman::with_symbols(kCodes);
  lha::AdaptiveHuffman distances = lha::AdaptiveHuffman::with_first_symbol(128);
  int next_distance_code = 1;
  std::uint64_t counted = 0;
  BitWriter out;
  for (const Token& token : tokens) {
    const int symbol = std::min(token.code, kCodes - 1);
    // The code is taken before the symbol is counted, since the decoder too reads a symbol with
    // the tree as it was before.
    out.put_bits(codes.code_of(symbol));
    codes.count(symbol);
    // Codes from 285 up share the last symbol and add 8 bits: a copy of 100 bytes is code 353,
    // sent as 285 and then 68.
    if (symbol == kCodes - 1) out.put(static_cast<unsigned>(token.code - symbol), 8);
    if (token.code < 256) {
      ++counted;
      continue;
    }
    // This keeps the top bits of a distance within the data so far in the tree: after 65 bytes,
    // distance 65 has top bits 1, and 65 > 64 adds that code.
    while (next_distance_code < 128 && counted > 64u * next_distance_code) {
      distances.add(next_distance_code++);
    }
    const int high = (token.distance - 1) >> 6;
    out.put_bits(distances.code_of(high));
    distances.count(high);
    out.put(static_cast<unsigned>(token.distance - 1) & 63u, 6);
    counted += static_cast<unsigned>(token.code - 256 + 3);
  }
  return out.finish();
}

std::string encode_lh3(const std::vector<Lh3Block>& blocks) {
  BitWriter out;
  for (const Lh3Block& block : blocks) {
    out.put(block.stated_count.value_or(static_cast<std::uint16_t>(block.tokens.size())), 16);
    std::vector<Code> codes(kCodes);
    if (block.single_code) {
      // `codes` keeps its zero lengths here, so the symbols of this block's tokens write no bits.
      put_single(out, true, static_cast<unsigned>(*block.single_code), 9);
    } else {
      const std::vector<std::uint8_t> lengths =
          block.code_lengths.empty() ? default_code_lengths() : block.code_lengths;
      for (std::uint8_t length : lengths) {
        out.put(length != 0, 1);
        if (length != 0) out.put(length - 1u, 4);
      }
      codes = canonical(lengths);
    }
    std::vector<Code> distance_codes(128);
    out.put(block.own_distances || block.single_distance, 1);
    if (block.single_distance) {
      put_single(out, false, static_cast<unsigned>(*block.single_distance), 7);
    } else if (block.own_distances) {
      for (int i = 0; i < 128; ++i) out.put(7, 4);
      distance_codes = canonical(std::vector<std::uint8_t>(128, 7));
    } else {
      distance_codes = canonical(fixed_distance_lengths());
    }
    for (const Token& token : block.tokens) {
      const int symbol = std::min(token.code, kCodes - 1);
      out.put(codes[symbol].bits, codes[symbol].length);
      if (symbol == kCodes - 1) out.put(static_cast<unsigned>(token.code - symbol), 8);
      if (token.code < 256) continue;
      const int high = (token.distance - 1) >> 6;
      out.put(distance_codes[high].bits, distance_codes[high].length);
      out.put(static_cast<unsigned>(token.distance - 1) & 63u, 6);
    }
  }
  return out.finish();
}

Decoded decode_fully(lha::WindowDecoder& decoder, std::size_t piece) {
  Decoded decoded;
  std::vector<std::uint8_t> buffer(piece);
  for (;;) {
    const std::size_t got = decoder.read(buffer.data(), buffer.size());
    if (got == 0) break;
    decoded.data.append(reinterpret_cast<const char*>(buffer.data()), got);
  }
  decoded.damaged = decoder.damaged();
  return decoded;
}

lha::ByteSource source_of(const std::string& bytes) {
  // The position is shared, so copies of the source read on from one place; the bytes are captured
  // by value and may outlive the argument.
  auto position = std::make_shared<std::size_t>(0);
  return [bytes, position](std::uint8_t* buffer, std::size_t length) {
    const std::size_t count = std::min(length, bytes.size() - *position);
    std::memcpy(buffer, bytes.data() + *position, count);
    *position += count;
    return count;
  };
}

}  // namespace lha_test
