/*
 * Checks the conversion from UTF-8 to code page 437 against a table of texts and expected bytes.
 */
#include "screens/cp437_text.h"

#include <gtest/gtest.h>

namespace vornale {
namespace {

TEST(Cp437Text, TurnsTheScreensCharactersIntoTheirBytes) {
  struct Case {
    const char* utf8;
    const char* bytes;
  } cases[] = {
      {"VORNALE \\*.LZH/S", "VORNALE \\*.LZH/S"},
      {"é à è ê ù", "\x82 \x85 \x8A \x88 \x97"},
      {"â î ô ç É", "\x83 \x8C \x93 \x87 \x90"},
      {"█■", "\xDB\xFE"},
      // Outside code page 437, and broken UTF-8, become "?".
      {"€", "?"},
      {"\xC3", "?"},
      {"\xC3x", "?x"},
  };
  // cp437 returns a std::string, so the comparison is by content; the source text labels a failing
  // case.
  for (const Case& c : cases) EXPECT_EQ(cp437(c.utf8), c.bytes) << c.utf8;
}

}  // namespace
}  // namespace vornale
