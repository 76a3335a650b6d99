#include "dos/code_page_guess.h"

#include <locale.h>
#include <uchardet.h>
#include <wctype.h>

#include <array>
#include <memory>
#include <string_view>

namespace dos {
namespace {

struct DetectorDeleter {
  void operator()(uchardet* detector) const { uchardet_delete(detector); }
};

// What the detector says of the text; "" when it cannot tell.
std::string detected_charset(const std::string& text) {
  std::unique_ptr<uchardet, DetectorDeleter> detector(uchardet_new());
  if (!detector) return "";
  if (uchardet_handle_data(detector.get(), text.data(), text.size()) != 0) return "";
  uchardet_data_end(detector.get());
  const char* charset = uchardet_get_charset(detector.get());
  return charset != nullptr ? charset : "";
}

std::optional<CodePage> code_page_of_charset(std::string_view charset) {
  if (charset == "SHIFT_JIS" || charset == "CP932" || charset == "WINDOWS-31J") return CodePage::cp932;
  if (charset == "WINDOWS-1252" || charset == "ISO-8859-1" || charset == "ISO-8859-15") return CodePage::cp1252;
  if (charset == "UTF-8") return CodePage::utf8;
  return std::nullopt;
}

// A DOS system upper-cases the names it stores: names whose every byte past
// ASCII is a capital letter of code page 437 were written in it. Such a name
// ("RÉSUMÉS") may read as Shift_JIS as well, which the detector then favours.
bool only_dos_capitals(const std::vector<std::string>& names) {
  std::array<bool, 256> capital{};
  for (int b = 0x80; b < 256; ++b) {
    const unsigned char upper = dos_upper(static_cast<unsigned char>(b));
    if (upper != b && upper >= 0x80) capital[upper] = true;
  }
  for (const std::string& name : names) {
    for (const char c : name) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x80 && !capital[byte]) return false;
    }
  }
  return true;
}

// Names are made of letters. Code page 1252 reads the small accented letters
// of the DOS code pages as signs ("\x82", "é" in 437, as a low quote): a
// reading that gives anything but letters past ASCII is not the names' own,
// whatever the detector says.
bool read_as_letters(const std::vector<std::string>& names, CodePage code_page) {
  const locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8_locale == static_cast<locale_t>(0)) return false;
  bool letters = true;
  for (std::size_t i = 0; i < names.size() && letters; ++i) {
    const std::string text = to_utf8(names[i], code_page).value_or("");
    for (std::size_t at = 0; at < text.size() && letters;) {
      const char32_t character = next_character(text, at);
      letters = character < 0x80 || iswalpha_l(static_cast<wint_t>(character), utf8_locale);
    }
  }
  freelocale(utf8_locale);
  return letters;
}

}  // namespace

CodePageGuess guess_code_page(const std::vector<std::string>& names) {
  if (names.empty() || only_dos_capitals(names)) return {};
  // The detector weighs the characters it sees; a few short names are too
  // little for it to tell anything, so the names are given several times.
  std::string all;
  for (const std::string& name : names) all += name + "\n";
  std::string text;
  for (int copy = 0; copy < 8 || text.size() < 256; ++copy) text += all;
  const std::optional<CodePage> code_page = code_page_of_charset(detected_charset(text));
  if (!code_page) return {};
  for (const std::string& name : names) {
    if (!to_utf8(name, *code_page)) return {};
  }
  if (*code_page == CodePage::cp1252 && !read_as_letters(names, *code_page)) return {};
  return {*code_page, true};
}

}  // namespace dos
