/*
 * Encodes lists of tokens as -lh2- data, decodes them again and compares the bytes with what
 * expand makes of the same tokens. The tests cover whole round trips, a stated size smaller than
 * the data, and input that ends before the stated size is reached. The random tokens come from
 * fixed seeds, so each run sees the same data.
 */
#include "tools/lha/lh2_decoder.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/window_encoder.h"

namespace lha_test {
namespace {

Decoded decode_lh2(const std::string& compressed, std::uint64_t size) {
  lha::Lh2Decoder decoder(source_of(compressed), size);
  return decode_fully(decoder);
}

std::vector<Token> text_of(std::size_t count, unsigned seed) {
  std::vector<Token> tokens;
  std::mt19937 random(seed);
  // The text has 13 characters with its space, so the index never reaches the closing null.
  for (std::size_t i = 0; i < count; ++i) tokens.push_back(byte("etaoin shrdlu"[random() % 13]));
  return tokens;
}

// Many short copies from anywhere in the window: enough codes for both
// code trees to be halved and rebuilt more than once.
std::vector<Token> copies_everywhere(std::size_t count, unsigned seed) {
  // These 300 literals come first so that the copies below have data to reach back to.
  std::vector<Token> tokens = text_of(300, seed);
  std::mt19937 random(seed);
  std::size_t length = 300;
  for (std::size_t i = 0; i < count; ++i) {
    // About one token in four is a literal of any byte value; the others copy 3 to 8 bytes.
    if (random() % 4 == 0) {
      tokens.push_back(byte(static_cast<char>(random())));
      ++length;
      continue;
    }
    const int copy_length = 3 + static_cast<int>(random() % 6);
    // Distances run from 1 to what has been written so far, up to the 8192 bytes of the window.
    // This is why length must count the bytes made, not the tokens.
    const std::size_t reach = std::min<std::size_t>(length, 8192);
    tokens.push_back(copy(copy_length, 1 + static_cast<int>(random() % reach)));
    length += static_cast<std::size_t>(copy_length);
  }
  return tokens;
}

TEST(Lh2Decoder, DecodesWhatWasEncoded) {
  // 9000 bytes are more than the window's 8192, so it has wrapped before the copy from its far
  // end.
  std::vector<Token> window_edge = text_of(9000, 1);
  window_edge.push_back(copy(20, 8192));  // the oldest byte the window holds
  window_edge.push_back(copy(3, 1));
  std::vector<Token> longest = text_of(400, 2);
  // Code 285 stands for length 32 plus its 8 extra bits, so 32 + 255 = 287 is the limit. Length 31
  // is the longest with a code of its own.
  longest.push_back(copy(287, 300));  // the last code, with 8 more bits
  longest.push_back(copy(32, 10));    // the first code that takes them
  longest.push_back(copy(31, 10));
  struct Case {
    const char* what;
    std::vector<Token> tokens;
  };
  const Case cases[] = {
      {"nothing", {}},
      {"one byte", {byte('x')}},
      {"copies from before the start, which is spaces", {copy(5, 100), byte('a'), copy(4, 3)}},
      {"a copy overlapping itself", {byte('a'), byte('b'), copy(100, 2)}},
      {"copies 8 KB back", window_edge},
      {"the longest copies", longest},
      {"copies from every distance, the trees halved", copies_everywhere(120000, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string expected = expand(c.tokens);
    const Decoded decoded = decode_lh2(encode_lh2(c.tokens), expected.size());
    EXPECT_FALSE(decoded.damaged);
    // Compared as a truth value, so that a mismatch prints the two sizes and not the data.
    EXPECT_TRUE(decoded.data == expected) << decoded.data.size() << " of " << expected.size();
  }
}

TEST(Lh2Decoder, StopsAtTheStatedSize) {
  // The tokens make 1 + 200 + 1 = 202 bytes, so a size of 50 ends in the middle of the copy.
  const std::vector<Token> tokens = {byte('a'), copy(200, 1), byte('b')};
  for (std::size_t piece : {1u, 7u, 1000u}) {
    lha::Lh2Decoder decoder(source_of(encode_lh2(tokens)), 50);
    const Decoded decoded = decode_fully(decoder, piece);
    EXPECT_EQ(decoded.data, std::string(51, 'a').substr(0, 50));
  }
}

TEST(Lh2Decoder, DataThatRunsOutIsDamaged) {
  const std::vector<Token> tokens = copies_everywhere(5000, 4);
  const std::string expected = expand(tokens);
  const std::string compressed = encode_lh2(tokens);
  struct Case {
    const char* what;
    std::string compressed;
    std::uint64_t size;
  };
  const Case cases[] = {
      {"cut in half", compressed.substr(0, compressed.size() / 2), expected.size()},
      {"nothing at all", "", 1000},
      {"a stated size of a terabyte", compressed, std::uint64_t{1} << 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded decoded = decode_lh2(c.compressed, c.size);
    EXPECT_TRUE(decoded.damaged);
    // Some bytes may still be made after the input ends, hence the margin of 1000, but nothing
    // near a terabyte.
    EXPECT_LT(decoded.data.size(), expected.size() + 1000);
  }
}

}  // namespace
}  // namespace lha_test
