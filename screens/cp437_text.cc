#include "screens/cp437_text.h"

#include <utility>

namespace vornale {

namespace {

// Code points above ASCII that the screens may use, with their CP437 bytes.
constexpr std::pair<char32_t, unsigned char> kCp437[] = {
    {U'Ç', 0x80}, {U'ü', 0x81}, {U'é', 0x82}, {U'â', 0x83}, {U'ä', 0x84}, {U'à', 0x85},
    {U'ç', 0x87}, {U'ê', 0x88}, {U'ë', 0x89}, {U'è', 0x8A}, {U'ï', 0x8B}, {U'î', 0x8C},
    {U'É', 0x90}, {U'ô', 0x93}, {U'ö', 0x94}, {U'û', 0x96}, {U'ù', 0x97}, {U'█', 0xDB},
    {U'■', 0xFE},
};

unsigned char cp437_byte(char32_t code_point) {
  for (const auto& [from, to] : kCp437) {
    if (from == code_point) return to;
  }
  return '?';
}

// Decodes one UTF-8 sequence at `text[i]`, advancing `i`; a broken sequence
// counts as one unknown character.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i++);
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  char32_t code_point = extra == 3 ? lead & 0x07 : extra == 2 ? lead & 0x0F : lead & 0x1F;
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
    code_point = (code_point << 6) | (byte(i++) & 0x3F);
  }
  return extra == 0 ? 0xFFFD : code_point;
}

}  // namespace

std::string cp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out.push_back(utf8[i++]);
    } else {
      out.push_back(static_cast<char>(cp437_byte(next_code_point(utf8, i))));
    }
  }
  return out;
}

}  // namespace vornale
