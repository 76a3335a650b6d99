#include "dos/code_page.h"

#include <gtest/gtest.h>

#include "dos/code_page_guess.h"

namespace dos {
namespace {

TEST(CodePage, NamesReadInEachCodePage) {
  struct Case {
    std::string bytes;
    CodePage code_page;
    std::optional<std::string> utf8;
  };
  const Case cases[] = {
      {"CAF\x90.TXT", CodePage::cp437, "CAF\xC3\x89.TXT"},
      {"CAF\x90.TXT", CodePage::cp850, "CAF\xC3\x89.TXT"},
      {"\xB5T\xB5", CodePage::cp850, "\xC3\x81T\xC3\x81"},        // Á only in 850
      {"\x93\xFA\x96\x7B\x8C\xEA.TXT", CodePage::cp932, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.TXT"},
      {"\x83\x5C", CodePage::cp932, "\xE3\x82\xBD"},             // a trail byte 0x5C is no separator
      {"A\\B", CodePage::cp932, "A\\B"},
      {"caf\xE9.txt", CodePage::cp1252, "caf\xC3\xA9.txt"},
      {"\xC3\xA9", CodePage::utf8, "\xC3\xA9"},
      {"\x93", CodePage::cp932, std::nullopt},                   // a lead byte alone
      {"\x81", CodePage::cp1252, std::nullopt},                  // no character in 1252
      {"caf\xE9", CodePage::utf8, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(to_utf8(c.bytes, c.code_page), c.utf8) << c.bytes;
}

TEST(CodePage, Cp437BytesAndGlyphsOfUnicodeNames) {
  EXPECT_EQ(to_cp437("\xC3\xA9t\xC3\xA9.txt"), "\x82t\x82.txt");
  EXPECT_EQ(to_cp437("readme"), "readme");
  EXPECT_EQ(to_cp437("\xE6\x97\xA5.TXT"), std::nullopt);
  EXPECT_EQ(to_cp437("CAF\x90"), std::nullopt);  // not UTF-8
  EXPECT_EQ(cp437_glyphs("\xC3\xBCn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9.txt"), "\x81n\x8b" "c\x94" "d\x82.txt");
  EXPECT_EQ(cp437_glyphs("\xE6\x97\xA5\xE6\x9C\xAC.TXT"), "??.TXT");
  EXPECT_EQ(cp437_glyphs("CAF\x90.TXT"), "CAF\x90.TXT");  // code page 437 bytes already
}

TEST(CodePage, DosUpperCase) {
  struct Case {
    unsigned char small, capital;
  };
  const Case cases[] = {
      {'a', 'A'},   {'z', 'Z'},   {0x82, 0x90} /* é É */, {0x81, 0x9A} /* ü Ü */,
      {0x87, 0x80} /* ç Ç */, {0xA4, 0xA5} /* ñ Ñ */, {0x8A, 'E'} /* è */, {0x85, 'A'} /* à */,
      {0x98, 'Y'} /* ÿ */, {0x90, 0x90}, {0xE1, 0xE1} /* ß */, {0xE5, 0xE5} /* σ stays */,
      {0xE6, 0xE6} /* µ stays */, {0x9F, 0x9F} /* ƒ stays */, {'1', '1'},
  };
  for (const Case& c : cases) EXPECT_EQ(dos_upper(c.small), c.capital) << int{c.small};
  EXPECT_EQ(dos_upper("\x82t\x82.lzh"), "\x90T\x90.LZH");
}

TEST(CodePage, Settings) {
  EXPECT_EQ(parse_code_page_setting("")->code_page, CodePage::cp437);
  EXPECT_EQ(parse_code_page_setting("850")->code_page, CodePage::cp850);
  EXPECT_EQ(parse_code_page_setting("932")->code_page, CodePage::cp932);
  EXPECT_EQ(parse_code_page_setting("1252")->code_page, CodePage::cp1252);
  EXPECT_TRUE(parse_code_page_setting("AUTO")->guess);
  EXPECT_FALSE(parse_code_page_setting("437")->guess);
  // Unset or empty: guessed as "auto" guesses, without a word when the
  // names do not tell; "auto" says so.
  EXPECT_TRUE(parse_code_page_setting("")->guess);
  EXPECT_FALSE(parse_code_page_setting("")->tell_undecided);
  EXPECT_TRUE(parse_code_page_setting("auto")->tell_undecided);
  for (const char* unknown : {"utf8", "1251", " 437", "43"}) {
    EXPECT_FALSE(parse_code_page_setting(unknown)) << unknown;
  }
}

TEST(CodePageGuess, NamesTogether) {
  struct Case {
    std::vector<std::string> names;
    CodePage code_page;
    bool sure;
  };
  const Case cases[] = {
      {{"\x93\xFA\x96\x7B\x8C\xEA.TXT"}, CodePage::cp932, true},
      {{"\x83\x5C\x83\x74\x83\x67.TXT", "\x8E\x9D\x8A\xD4.DOC"}, CodePage::cp932, true},
      // Upper-case code page 437 names are valid Shift_JIS too: DOS capitals win.
      {{"R\x90SUM\x90S"}, CodePage::cp437, false},
      {{"CAF\x90.TXT"}, CodePage::cp437, false},
      // Read in 1252, small DOS letters are signs: "\x82" a low quote, and
      // so are the letters of 850 and the half-width kana of 932.
      {{"\x82.txt"}, CodePage::cp437, false},
      {{"\x80\xB7_\xA4.txt"}, CodePage::cp437, false},
      {{"\xB7 la mode.txt"}, CodePage::cp437, false},
      {{"\xB6\xC0\xB6\xC5.TXT"}, CodePage::cp437, false},
      {{}, CodePage::cp437, false},
  };
  for (const Case& c : cases) {
    const CodePageGuess guess = guess_code_page(c.names);
    EXPECT_EQ(guess.code_page, c.code_page) << c.names.size();
    EXPECT_EQ(guess.sure, c.sure) << c.names.size();
  }
}

}  // namespace
}  // namespace dos
