// Code pages of names. DOS text is code page 437, host names are UTF-8, and
// archives carry names in the code page of the system that wrote them.
// Every conversion goes through the C library's iconv; the DOS upper case
// of a code page 437 letter comes from its Unicode capital.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dos {

enum class CodePage { cp437, cp850, cp932, cp1252, utf8 };

// "437", "850", "932", "1252", "UTF-8": as the tools' lines name it.
std::string_view code_page_name(CodePage code_page);

// The VORNALE_CODEPAGE setting: a code page, or `guess` per archive. An
// explicit "auto" also says when the names did not tell (`tell_undecided`);
// the default guesses quietly, so that such an archive reads as before.
struct CodePageSetting {
  CodePage code_page = CodePage::cp437;
  bool guess = false;
  bool tell_undecided = false;
};

constexpr const char* kCodePageVariable = "VORNALE_CODEPAGE";

// "" (the default: guessed quietly), 437, 850, 932, 1252 or "auto" in any
// case; nothing for any other text.
std::optional<CodePageSetting> parse_code_page_setting(std::string_view text);

// The setting of the environment; nothing with a one-line `problem` when the
// variable holds a value the tools do not know.
std::optional<CodePageSetting> code_page_setting_from_environment(std::string& problem);

bool is_ascii(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// `bytes` of `code_page` in UTF-8; nothing when a byte sequence is not a
// character of that code page.
std::optional<std::string> to_utf8(std::string_view bytes, CodePage code_page);

// The code page 437 bytes of UTF-8 text; nothing when it is not valid UTF-8
// or holds a character code page 437 lacks.
std::optional<std::string> to_cp437(std::string_view utf8);

// UTF-8 text in code page 437 glyphs for the screen, "?" for a character
// code page 437 lacks. Text that is not UTF-8 is taken as code page 437
// bytes already and stays as it is.
std::string cp437_glyphs(std::string_view text);

// The code page 437 byte of a Unicode character; nothing when it has none.
std::optional<unsigned char> cp437_byte(char32_t character);

// The code page 437 byte as DOS upper-cases it: a to z, and the accented
// letters to their capital, or to the plain capital where code page 437 has
// no accented one ("é" to "É", "è" to "E").
unsigned char dos_upper(unsigned char cp437);
std::string dos_upper(std::string_view cp437);

// Decodes one UTF-8 character at `at` (valid UTF-8 assumed), moving `at`
// past it.
char32_t next_character(std::string_view utf8, std::size_t& at);

}  // namespace dos
