#include "tools/pkzip/zip_names.h"

#include <gtest/gtest.h>

namespace pkzip {
namespace {

// ASCII as it is; what code page 437 holds in its bytes with the UTF-8 form
// beside; other UTF-8 marked; anything else as it is, unmarked.
TEST(ZipNames, EachNameStoredSoEveryReaderGetsIt) {
  struct Case {
    std::string host;
    std::string stored;
    zip_flags_t flags;
    std::string unicode_path;
  };
  const std::string ete = "\xC3\xA9t\xC3\xA9.txt";
  const Case cases[] = {
      {"SUB/A.TXT", "SUB/A.TXT", ZIP_FL_ENC_GUESS, ""},
      {ete, "\x82t\x82.txt", ZIP_FL_ENC_GUESS, ete},
      {"\xE6\x97\xA5\xE6\x9C\xAC.TXT", "\xE6\x97\xA5\xE6\x9C\xAC.TXT", ZIP_FL_ENC_UTF_8, ""},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\xE2\x82\xAC \xF0\x9F\x98\x80", ZIP_FL_ENC_UTF_8, ""},
      // Code page 437 draws U+263A as 0x01, a control byte in a name field.
      {"\xE2\x98\xBA.txt", "\xE2\x98\xBA.txt", ZIP_FL_ENC_UTF_8, ""},
      {"caf\xC3\xA9\t.txt", "caf\xC3\xA9\t.txt", ZIP_FL_ENC_UTF_8, ""},
      {"CAF\x82.TXT", "CAF\x82.TXT", ZIP_FL_ENC_GUESS, ""},            // not UTF-8
      {"\xC3", "\xC3", ZIP_FL_ENC_GUESS, ""},                          // cut short
      {"\xC0\xAF", "\xC0\xAF", ZIP_FL_ENC_GUESS, ""},                  // overlong "/"
      {"\xED\xA0\x80", "\xED\xA0\x80", ZIP_FL_ENC_GUESS, ""},          // surrogate
      {"caf\xC3\xA9\x08.txt", "caf\xC3\xA9\x08.txt", ZIP_FL_ENC_GUESS, ""},  // a control byte cannot be marked
  };
  for (const Case& c : cases) {
    const ZipName name = zip_name(c.host);
    EXPECT_EQ(name.stored, c.stored) << c.host;
    EXPECT_EQ(name.flags, c.flags) << c.host;
    EXPECT_EQ(name.unicode_path, c.unicode_path) << c.host;
  }
}

}  // namespace
}  // namespace pkzip
