/*
 * Pins down decode_key from both sides of its `incomplete` flag. One table holds keys that must
 * decode with no more input to come; one list holds cut-off sequences whose outcome turns on
 * `final`. Both check the bytes consumed as well as the key, since a caller drops that many from
 * the front before it decodes again.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// The NUL is made by count, since a std::string built from the literal "\0" would be empty;
// scan(0x48) is the two bytes 00h 48h.
std::string scan(int code) { return std::string(1, '\0') + static_cast<char>(code); }

TEST(KeyDecoder, TurnsTerminalSequencesIntoDosKeys) {
  struct Case {
    std::string bytes;
    std::string key;
    std::size_t consumed;
  };
  const Case cases[] = {
      {"a", "a", 1},
      {"Rx", "R", 1},
      {"\r", "\r", 1},
      {"\n", "\r", 1},
      {"\x7f", "\b", 1},
      {"\x03", "\x03", 1},                // Ctrl+C is only a byte
      {"\x1b[A", scan(0x48), 3},
      {"\x1b[B", scan(0x50), 3},
      {"\x1b[C", scan(0x4D), 3},
      {"\x1b[D", scan(0x4B), 3},
      {"\x1bOA", scan(0x48), 3},
      {"\x1b[H", scan(0x47), 3},
      {"\x1bOF", scan(0x4F), 3},
      {"\x1b[1;5C", scan(0x4D), 6},       // modifiers are ignored
      {"\x1b[2~", scan(0x52), 4},
      {"\x1b[3~", scan(0x53), 4},
      {"\x1b[5~", scan(0x49), 4},
      {"\x1b[6~", scan(0x51), 4},
      {"\x1bOP", scan(0x3B), 3},
      {"\x1b[15~", scan(0x3F), 5},
      {"\x1b[21~", scan(0x44), 5},
      {"\x1b[23~", scan(0x85), 5},
      {"\x1b[24~", scan(0x86), 5},
      {"\x1b[[B", scan(0x3C), 4},
      {"\x1b[Z", "", 3},                  // no DOS key: skipped whole
      {"\x1bx", "\x1b", 1},               // Alt+x: Esc, then x
      {"\xc3\xa9", "\x82", 2},            // é typed on a UTF-8 terminal
      {"\xe2\x96\x88", "\xdb", 3},        // █
      {"\xe2\x82\xac", "?", 3},           // € has no CP437 byte
      {"\x82", "\x82", 1},                // already a CP437 byte
  };
  for (const Case& c : cases) {
    // With `final` false, a row passes only if its bytes settle the key by themselves.
    const DecodedKey decoded = decode_key(c.bytes, false);
    EXPECT_FALSE(decoded.incomplete) << c.bytes;
    EXPECT_EQ(decoded.key, c.key) << c.bytes;
    EXPECT_EQ(decoded.consumed, c.consumed) << c.bytes;
  }
}

TEST(KeyDecoder, UnfinishedSequencesWaitUnlessFinal) {
  for (std::string bytes : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\xc3"}) {
    EXPECT_TRUE(decode_key(bytes, false).incomplete) << bytes;
    const DecodedKey final_key = decode_key(bytes, true);
    EXPECT_FALSE(final_key.incomplete) << bytes;
    EXPECT_EQ(final_key.consumed, 1u) << bytes;
    // Only the first byte is taken, so "\x1b[1;5" gives Esc and leaves "[1;5" for later calls.
    EXPECT_EQ(final_key.key, bytes.substr(0, 1)) << bytes;
  }
}

}  // namespace
}  // namespace platform
