/*
 * Runs one table of pattern and name pairs through both matchers, the free function and the
 * prebuilt DosPattern, and expects the same answer from each. They compare in separate loops, so a
 * row can catch a rule changed in only one.
 */
#include <gtest/gtest.h>

#include "dos/names.h"

namespace {

TEST(Wildcards, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "PHOTOS.LZH", true},
      {"*.*", "GAMES", true},
      {"*", "GAMES", true},
      {"*", "PHOTOS.LZH", false},
      {"*.LZH", "PHOTOS.LZH", true},
      {"*.LZH", "PHOTOS.ZIP", false},
      {"*.LZH", "LZH", false},
      {"VORNALE.K??", "VORNALE.K1", true},
      {"VORNALE.K??", "VORNALE.K12", true},
      {"VORNALE.K??", "VORNALE.K", true},
      {"VORNALE.K??", "VORNALE.XQ0", false},
      {"VORNALE.XQ?", "VORNALE.XQ0", true},
      {"VORNALE.XQ?", "VORNALE.XQ", true},
      {"?", "A", true},
      {"?", "AB", false},
      {"A?C", "AC", false},
      {"A?C", "ABC", true},
      {"P*S.LZH", "PHOTOS.LZH", true},  // the "S" after "*" is ignored
      {"P*.L*", "PHOTOS.LZH", true},
      {"PHOTOS.LZH", "PHOTOS.LZH", true},
      {"PHOTOS.LZH", "PHOTOS.LZ", false},
      {"PHOTOS", "PHOTOS.LZH", false},
      {"*.", "GAMES", true},
      {"*.", "PHOTOS.LZH", false},
      {"LONGNA~?.*", "LONGNA~1.ZIP", true},
      {"????????.???", "12345678.123", true},
      {"*.*", ".", false},
      {".", ".", true},
      {"A*.*", ".PROFILE", false},
      {"?*.*", ".PROFILE", true},
      // Accented letters match in either case, as DOS upper-cases them.
      {"\x82T\x82.LZH", "\x90T\x90.LZH", true},
      {"\x82*.*", "\x90T\x90.LZH", true},
      {"\x8At\x8A.LZH", "ETE.LZH", true},
      {"\x82T\x82.LZH", "ETE.LZH", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::matches_pattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    // This path tests the first character before building the name's block: ".PROFILE" counts as
    // starting with a blank, so "A*.*" fails there and "?*.*" goes on.
    EXPECT_EQ(dos::DosPattern(c.pattern).matches(c.name), c.matches) << c.pattern << " " << c.name;
  }
}

}  // namespace
