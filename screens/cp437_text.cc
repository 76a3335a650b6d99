#include "screens/cp437_text.h"

#include "platform/cp437.h"

namespace vornale {

namespace {

// The length of the UTF-8 sequence at `text[i]`; 1 for a broken one, so
// that it counts as one unknown character and the bytes after it stay.
std::size_t sequence_length(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

}  // namespace

std::string cp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out.push_back(utf8[i++]);
      continue;
    }
    const std::string_view sequence = utf8.substr(i, sequence_length(utf8, i));
    i += sequence.size();
    const auto byte = sequence.size() > 1 ? platform::cp437_byte(sequence) : std::nullopt;
    out.push_back(byte && *byte >= 0x80 ? static_cast<char>(*byte) : '?');
  }
  return out;
}

}  // namespace vornale
