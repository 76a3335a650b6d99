/*
 * Converts text between DOS code pages and UTF-8, and upper-cases code page 437 bytes as DOS does.
 * Decoding to UTF-8 goes through iconv, with a converter opened for each call. The way back and
 * the upper-casing exist for code page 437 alone and read tables that are built on first use and
 * then shared. Most text functions return early for pure ASCII, touching neither iconv nor the
 * tables. Before UTF-8 is taken apart into characters it has to pass is_valid_utf8, because the
 * reader itself checks nothing.
 */
#include "dos/code_page.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "dos/ascii.h"

namespace dos {
namespace {

const char* iconv_name(CodePage code_page) {
  switch (code_page) {
    case CodePage::cp437: return "IBM437";
    case CodePage::cp850: return "IBM850";
    // CP932 keeps 0x5C a backslash and 0x7E a tilde, as DOS and Windows read them.
    case CodePage::cp932: return "CP932";
    case CodePage::cp1252: return "CP1252";
    case CodePage::utf8: return "UTF-8";
  }
  // Reached only by a value outside the enumerators, which is treated as 437.
  return "IBM437";
}

// Owns one iconv descriptor. It cannot be copied, since two owners would close the same descriptor
// twice. A failed open is kept as a state that ok() reports, and convert then returns nothing.
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // The whole of `text` converted, or nothing at the first byte that has no
  // conversion.
  std::optional<std::string> convert(std::string_view text) {
    if (!ok()) return std::nullopt;
    // A first guess, which the loop doubles when it is too small. One input byte gets 1 * 4 + 8 =
    // 12 bytes.
    std::string out(text.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* put = out.data();
    std::size_t out_left = out.size();
    while (in_left > 0) {
      // iconv moves both pointers and both counts along, so after the buffer has grown the next
      // round goes on where this one stopped. A result above zero counts inexact conversions, as
      // //TRANSLIT makes them, and is a success.
      if (iconv(handle_, &in, &in_left, &put, &out_left) != static_cast<std::size_t>(-1)) continue;
      // Any other error is final, a multibyte character cut off at the end of the text included.
      if (errno != E2BIG) return std::nullopt;
      // Kept as an offset because resize may move the buffer and leave put dangling.
      const std::size_t used = static_cast<std::size_t>(put - out.data());
      out.resize(out.size() * 2);
      put = out.data() + used;
      out_left = out.size() - used;
    }
    // A call without input writes out whatever shift sequence the target encoding still needs to
    // end in its initial state.
    if (iconv(handle_, nullptr, nullptr, &put, &out_left) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(put - out.data()));
    return out;
  }

 private:
  iconv_t handle_;
};

// Code page 437 read once: the Unicode character of every byte, and the
// bytes by character for the way back.
struct Cp437Tables {
  std::array<char32_t, 256> character{};
  // Pairs of character and byte, so that a binary search for (character, 0) lands on the first
  // entry of that character.
  std::vector<std::pair<char32_t, unsigned char>> byte_of;  // sorted by character
  // Indexed by byte and giving a byte: upper-casing never changes the length of a text.
  std::array<unsigned char, 256> upper{};
};

// Little-endian, and `four` must hold four bytes: E9 00 00 00 gives U+00E9. The casts to unsigned
// char keep bytes from 0x80 up from being sign-extended.
char32_t read_utf32(const std::string& four) {
  return static_cast<char32_t>(static_cast<unsigned char>(four[0]) |
                               static_cast<unsigned char>(four[1]) << 8 |
                               static_cast<unsigned char>(four[2]) << 16 |
                               static_cast<unsigned char>(four[3]) << 24);
}

// U+00E9 takes the two-byte form: 0xC0 | 3 is C3 and 0x80 | 0x29 is A9.
std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The DOS capital of a Latin letter that has no capital in code page 437:
// the letter without its accent, as the C.UTF-8 locale transliterates it.
std::optional<unsigned char> plain_capital(char32_t capital, locale_t utf8_locale) {
  // Transliteration follows the calling thread's locale, so that is switched for this one
  // conversion and put back before the result is looked at. Other threads keep theirs.
  const locale_t previous = uselocale(utf8_locale);
  Converter to_ascii("ASCII//TRANSLIT", "UTF-8");
  const std::optional<std::string> plain = to_ascii.convert(utf8_of(capital));
  uselocale(previous);
  // Only a single letter A to Z will do; a "?" or a pair of letters is refused, and the caller
  // then leaves the byte as it is.
  if (!plain || plain->size() != 1 || (*plain)[0] < 'A' || (*plain)[0] > 'Z') return std::nullopt;
  return static_cast<unsigned char>((*plain)[0]);
}

Cp437Tables read_cp437() {
  Cp437Tables tables;
  Converter decode("UTF-32LE", "IBM437");
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::optional<std::string> four = decode.convert(byte);
    // A byte that iconv cannot decode, or any byte when the converter did not open, stands for the
    // character of its own number.
    tables.character[b] = four && four->size() == 4 ? read_utf32(*four) : static_cast<char32_t>(b);
    tables.byte_of.emplace_back(tables.character[b], static_cast<unsigned char>(b));
    // The starting point for all bytes: a to z get their capitals, and the upper half maps to
    // itself until the loop below changes it.
    tables.upper[b] = static_cast<unsigned char>(to_upper_ascii(static_cast<char>(b)));
  }
  // Must come before the loop below, which searches byte_of with lower_bound.
  std::sort(tables.byte_of.begin(), tables.byte_of.end());

  // DOS upper-cases the small letters of Latin-1 only (U+00E0 to U+00FF),
  // never the Greek letters and signs of the upper half.
  const locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  // Without that locale the tables remain usable, with ASCII upper-casing alone.
  if (utf8_locale == static_cast<locale_t>(0)) return tables;
  for (int b = 0x80; b < 256; ++b) {
    const char32_t small = tables.character[b];
    // U+00F7 is the division sign, which sits among the letters of this range.
    if (small < 0xE0 || small > 0xFF || small == 0xF7) continue;
    const auto capital = static_cast<char32_t>(towupper_l(static_cast<wint_t>(small), utf8_locale));
    if (capital == small) continue;
    // é (0x82) finds É at 0x90. à (0x85) finds no À in the code page and goes on to plain_capital,
    // for an A.
    const auto found = std::lower_bound(tables.byte_of.begin(), tables.byte_of.end(),
                                        std::make_pair(capital, static_cast<unsigned char>(0)));
    if (found != tables.byte_of.end() && found->first == capital) {
      tables.upper[b] = found->second;
    } else if (const std::optional<unsigned char> plain = plain_capital(capital, utf8_locale)) {
      tables.upper[b] = *plain;
    }
  }
  freelocale(utf8_locale);
  return tables;
}

const Cp437Tables& cp437() {
  // The language runs this initialisation once even when several threads arrive together;
  // afterwards the tables are only read.
  static const Cp437Tables tables = read_cp437();
  return tables;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string_view code_page_name(CodePage code_page) {
  switch (code_page) {
    case CodePage::cp437: return "437";
    case CodePage::cp850: return "850";
    case CodePage::cp932: return "932";
    case CodePage::cp1252: return "1252";
    case CodePage::utf8: return "UTF-8";
  }
  return "437";
}

// Case is ignored, so "AUTO" works. An empty text and "auto" both carry 437 with the second field
// true and differ in the third. UTF-8 has an enumerator but no word here, so it is refused.
std::optional<CodePageSetting> parse_code_page_setting(std::string_view text) {
  const std::string word = lower_ascii(text);
  if (word.empty()) return CodePageSetting{CodePage::cp437, true, false};
  if (word == "437") return CodePageSetting{CodePage::cp437, false};
  if (word == "850") return CodePageSetting{CodePage::cp850, false};
  if (word == "932") return CodePageSetting{CodePage::cp932, false};
  if (word == "1252") return CodePageSetting{CodePage::cp1252, false};
  if (word == "auto") return CodePageSetting{CodePage::cp437, true, true};
  return std::nullopt;
}

// An unset variable counts as an empty one and gives the default. `problem` is written only when
// nothing is returned.
std::optional<CodePageSetting> code_page_setting_from_environment(std::string& problem) {
  const char* value = std::getenv(kCodePageVariable);
  const std::string_view text = value != nullptr ? value : "";
  std::optional<CodePageSetting> setting = parse_code_page_setting(text);
  if (!setting) {
    std::string shown;
    // At most 40 bytes are shown, each one outside printable ASCII as "?", so the message stays
    // short and on one line.
    for (const char c : text.substr(0, 40)) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
    problem = std::string(kCodePageVariable) + "=" + shown +
              " is not a code page this program knows (437, 850, 932, 1252 or auto)";
  }
  return setting;
}

bool is_ascii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      // C0 and C1 are not in the range, as they could only begin overlong forms; two-byte
      // sequences therefore need no such check below.
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes would be read.
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // E0 80 AF adds up to 0x2F, which is below 0x800 and so refused as overlong.
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// `at` must be inside the text and on a lead byte; it is moved to the next character. E2 82 AC
// gives 2, then 0x82, then 0x20AC.
char32_t next_character(std::string_view utf8, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(utf8[at]);
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // Keeps the reads below inside the text.
  length = std::min(length, utf8.size() - at);
  char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  for (std::size_t k = 1; k < length; ++k) {
    code = (code << 6) | (static_cast<unsigned char>(utf8[at + k]) & 0x3F);
  }
  at += length;
  return code;
}

std::optional<std::string> to_utf8(std::string_view bytes, CodePage code_page) {
  if (is_ascii(bytes)) return std::string(bytes);
  if (code_page == CodePage::utf8) {
    if (!is_valid_utf8(bytes)) return std::nullopt;
    return std::string(bytes);
  }
  // A converter that did not open and a byte without a conversion look the same to the caller:
  // nothing is returned.
  Converter converter("UTF-8", iconv_name(code_page));
  return converter.convert(bytes);
}

std::optional<unsigned char> cp437_byte(char32_t character) {
  const auto& byte_of = cp437().byte_of;
  // Byte 0 makes the key sort no later than any entry of this character.
  const auto found = std::lower_bound(byte_of.begin(), byte_of.end(),
                                      std::make_pair(character, static_cast<unsigned char>(0)));
  if (found == byte_of.end() || found->first != character) return std::nullopt;
  return found->second;
}

// All or nothing: one character outside code page 437 fails the whole text, where cp437_glyphs
// puts a "?" and goes on.
std::optional<std::string> to_cp437(std::string_view utf8) {
  if (is_ascii(utf8)) return std::string(utf8);
  if (!is_valid_utf8(utf8)) return std::nullopt;
  std::string out;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::optional<unsigned char> byte = cp437_byte(next_character(utf8, at));
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
  }
  return out;
}

// Always gives a text: one that is not valid UTF-8 comes back byte for byte.
std::string cp437_glyphs(std::string_view text) {
  if (is_ascii(text) || !is_valid_utf8(text)) return std::string(text);
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<unsigned char> byte = cp437_byte(next_character(text, at));
    out += byte ? static_cast<char>(*byte) : '?';
  }
  return out;
}

unsigned char dos_upper(unsigned char cp437_byte) { return cp437().upper[cp437_byte]; }

// The text is read as code page 437, one byte per character; UTF-8 has to go through to_cp437
// first, or its bytes would be changed one by one.
std::string dos_upper(std::string_view text) {
  if (is_ascii(text)) return to_upper_ascii(text);
  std::string out(text);
  const auto& upper = cp437().upper;
  for (char& c : out) c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
  return out;
}

}  // namespace dos
