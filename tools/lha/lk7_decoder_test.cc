#include "tools/lha/lk7_decoder.h"

#include <gtest/gtest.h>

#include "tests/support/window_encoder.h"

namespace lha_test {
namespace {

Decoded decode_lk7(const std::string& compressed, std::uint64_t size) {
  lha::Lk7Decoder decoder(source_of(compressed), size);
  return decode_fully(decoder);
}

// A block whose tables each hold one code, which takes no bits: only the
// low bits of lengths and distances follow, `extra` for each code.
void single_code_block(BitWriter& out, unsigned count, unsigned code, unsigned distance_code,
                       unsigned extra_bits = 0, int extra_count = 0) {
  out.put(count, 16);
  out.put(0, 5);  // a length table of one code
  out.put(0, 5);
  out.put(0, 9);  // a code table of one code
  out.put(code, 9);
  out.put(0, 6);  // a distance table of one code
  out.put(distance_code, 6);
  for (unsigned i = 0; i < count; ++i) out.put(extra_bits, extra_count);
}

TEST(Lk7Decoder, LongCopiesFromTheFarEndOfTheWindow) {
  BitWriter out;
  single_code_block(out, 65535, 'a', 0);
  single_code_block(out, 5000, 'b', 0);
  // Code 287: 6 low bits of length, 448 + 63 + 3 = 514 bytes; distance
  // code 31: 3 << 14 plus 14 low bits, 65536 back at most.
  single_code_block(out, 3, 287, 31, 0xFFFFF, 20);
  single_code_block(out, 2, 288, 4);  // 514 bytes from (2 << 1) + 1 back
  std::vector<Token> tokens(65535, byte('a'));
  tokens.insert(tokens.end(), 5000, byte('b'));
  tokens.insert(tokens.end(), 3, copy(514, 65536));
  tokens.insert(tokens.end(), 2, copy(514, 5));
  const std::string expected = expand(tokens, 16);
  const Decoded decoded = decode_lk7(out.finish(), expected.size());
  EXPECT_FALSE(decoded.damaged);
  EXPECT_TRUE(decoded.data == expected) << decoded.data.size() << " of " << expected.size();
}

TEST(Lk7Decoder, BadTablesAndShortDataAreDamage) {
  auto with = [](auto write) {
    BitWriter out;
    write(out);
    return out.finish();
  };
  struct Case {
    const char* what;
    std::string compressed;
  };
  const Case cases[] = {
      {"a code past the last", with([](BitWriter& out) { single_code_block(out, 10, 289, 0); })},
      {"a distance past the window",
       with([](BitWriter& out) { single_code_block(out, 10, 256, 40); })},
      {"a code length over 16 bits",
       with([](BitWriter& out) {
         out.put(10, 16);
         out.put(3, 5);    // three code lengths
         out.put(7, 3);    // 7 and ten 1 bits: 17
         out.put(0x3FF, 10);
         out.put(0, 1);
       })},
      {"nothing at all", ""},
      {"only a block head", with([](BitWriter& out) { single_code_block(out, 60000, 'x', 0); })
                                .substr(0, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded decoded = decode_lk7(c.compressed, 70000);
    EXPECT_TRUE(decoded.damaged);
    EXPECT_LT(decoded.data.size(), 70000u);
  }
}

}  // namespace
}  // namespace lha_test
