/*
 * Encodes blocks of tokens as -lh3- data with a chosen kind of table and decodes them again. Sound
 * blocks must give the bytes that expand makes of their tokens in one row. Blocks with impossible
 * tables, too high a count or missing data must be reported as damaged, with fewer bytes than
 * stated.
 */
#include "tools/lha/lh3_decoder.h"

#include <gtest/gtest.h>

#include "tests/support/window_encoder.h"

namespace lha_test {
namespace {

Decoded decode_lh3(const std::string& compressed, std::uint64_t size) {
  lha::Lh3Decoder decoder(source_of(compressed), size);
  return decode_fully(decoder);
}

std::vector<Token> all_distances() {
  // Every top part of a distance, once the window is full.
  std::vector<Token> tokens;
  // 8300 literals overfill the 8192-byte window, so even the longest distance lands on bytes
  // already written.
  for (int i = 0; i < 8300; ++i) tokens.push_back(byte(static_cast<char>('a' + i % 23)));
  for (int high = 0; high < 128; ++high) {
    // The decoder adds 1 to the top part times 64 plus the low six bits. For high 70 this is 4480
    // + 6 + 1 = 4487, and high 127 gives exactly 8192. Lengths go from 3 to 42, with and without
    // extra bits.
    tokens.push_back(copy(3 + high % 40, high * 64 + 1 + high % 64));
  }
  tokens.push_back(copy(287, 8192));
  return tokens;
}

// The blocks are expanded as one list because a copy may reach into the block before it.
std::vector<Token> tokens_of(const std::vector<Lh3Block>& blocks) {
  std::vector<Token> tokens;
  for (const Lh3Block& block : blocks) {
    tokens.insert(tokens.end(), block.tokens.begin(), block.tokens.end());
  }
  return tokens;
}

TEST(Lh3Decoder, DecodesEachKindOfTable) {
  const std::vector<Token> some = {byte('L'), byte('Z'), copy(6, 2), copy(40, 300), copy(287, 5)};
  struct Case {
    const char* what;
    std::vector<Lh3Block> blocks;
  };
  // In the row with one copy code, distance 130 is (2 << 6 | 1) + 1, so its top part is symbol 2.
  // Length 287 is code 285 with 255 in the extra bits.
  const Case cases[] = {
      {"nothing", {}},
      {"the fixed distance table", {{.tokens = all_distances()}}},
      {"a distance table of its own", {{.tokens = all_distances(), .own_distances = true}}},
      {"one byte code of no bits",
       {{.tokens = std::vector<Token>(5000, byte('z')), .single_code = 'z'}}},
      {"one copy code of no bits, one distance",
       {{.tokens = {byte('a'), byte('b')}},
        {.tokens = std::vector<Token>(300, copy(287, 130)), .single_code = 285,
         .single_distance = 2}}},
      {"blocks one after another",
       {{.tokens = some}, {.tokens = some, .own_distances = true}, {.tokens = some}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string expected = expand(tokens_of(c.blocks));
    const Decoded decoded = decode_lh3(encode_lh3(c.blocks), expected.size());
    EXPECT_FALSE(decoded.damaged);
    EXPECT_TRUE(decoded.data == expected) << decoded.data.size() << " of " << expected.size();
  }
}

TEST(Lh3Decoder, BadTablesAndShortDataAreDamage) {
  const std::vector<Token> some(50, byte('q'));
  const std::vector<std::uint8_t> too_few(286, 9);   // fills 286 of 512 places
  const std::vector<std::uint8_t> too_many(286, 8);  // 286 codes in 256 places
  const std::string whole = encode_lh3({{.tokens = std::vector<Token>(3000, byte('q'))}});
  struct Case {
    const char* what;
    std::string compressed;
    std::uint64_t size;
  };
  // Symbol 300 fits in the nine bits read for it but is not below 286, so the table is refused.
  // The row with 60000 codes states 60000 bytes too; otherwise the decoder could finish before its
  // 50 tokens ran out.
  const Case cases[] = {
      {"an incomplete table", encode_lh3({{.tokens = {}, .code_lengths = too_few}}), 50},
      {"an oversubscribed table", encode_lh3({{.tokens = {}, .code_lengths = too_many}}), 50},
      {"one code past the last", encode_lh3({{.tokens = {}, .single_code = 300}}), 50},
      {"more codes stated than there are",
       encode_lh3({{.tokens = some, .stated_count = 60000}}), 60000},
      {"cut in half", whole.substr(0, whole.size() / 2), 3000},
      {"nothing at all", "", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded decoded = decode_lh3(c.compressed, c.size);
    EXPECT_TRUE(decoded.damaged);
    EXPECT_LT(decoded.data.size(), c.size);
  }
}

}  // namespace
}  // namespace lha_test
