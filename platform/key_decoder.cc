#include "platform/key_decoder.h"

#include "platform/cp437.h"

namespace platform {
namespace {

constexpr char kEsc = '\x1b';

std::string scan(int code) { return std::string(1, '\0') + static_cast<char>(code); }

DecodedKey key_of(std::string key, std::size_t consumed) {
  return {std::move(key), consumed, false};
}

DecodedKey unfinished(bool final) {
  if (final) return key_of(std::string(1, kEsc), 1);
  return {"", 0, true};
}

// The scan code of a final letter of ESC [ or ESC O, or 0.
int letter_code(char letter) {
  switch (letter) {
    case 'A': return 0x48;  // up
    case 'B': return 0x50;  // down
    case 'C': return 0x4D;  // right
    case 'D': return 0x4B;  // left
    case 'H': return 0x47;  // home
    case 'F': return 0x4F;  // end
    case 'P': return 0x3B;  // F1-F4
    case 'Q': return 0x3C;
    case 'R': return 0x3D;
    case 'S': return 0x3E;
    default: return 0;
  }
}

// The scan code of ESC [ n ~, or 0.
int tilde_code(int n) {
  if (n >= 11 && n <= 15) return 0x3B + (n - 11);  // F1-F5
  if (n >= 17 && n <= 21) return 0x40 + (n - 17);  // F6-F10
  switch (n) {
    case 1: return 0x47;   // home
    case 7: return 0x47;   // home (rxvt)
    case 2: return 0x52;   // insert
    case 3: return 0x53;   // delete
    case 4: return 0x4F;   // end
    case 8: return 0x4F;   // end (rxvt)
    case 5: return 0x49;   // page up
    case 6: return 0x51;   // page down
    case 23: return 0x85;  // F11
    case 24: return 0x86;  // F12
    default: return 0;
  }
}

DecodedKey decode_csi(std::string_view b, bool final) {
  // The Linux console's F1-F5: ESC [ [ A..E.
  if (b.size() >= 3 && b[2] == '[') {
    if (b.size() < 4) return unfinished(final);
    const char f = b[3];
    if (f >= 'A' && f <= 'E') return key_of(scan(0x3B + (f - 'A')), 4);
    return key_of("", 4);
  }
  std::size_t i = 2;
  while (i < b.size() && b[i] >= 0x20 && b[i] <= 0x3F) ++i;
  if (i == b.size()) return unfinished(final);
  const char last = b[i];
  if (last < 0x40 || last > 0x7E) return key_of(std::string(1, kEsc), 1);
  int first = 0;  // the first parameter; modifiers after ";" are ignored
  for (std::size_t j = 2; j < i && b[j] >= '0' && b[j] <= '9'; ++j)
    first = first * 10 + (b[j] - '0');
  int code = 0;
  if (last == '~') {
    code = tilde_code(first);
  } else if (last != 'P' && last != 'Q' && last != 'R' && last != 'S') {
    code = letter_code(last);
  }
  return key_of(code ? scan(code) : "", i + 1);
}

DecodedKey decode_escape(std::string_view b, bool final) {
  if (b.size() == 1) return unfinished(final);
  if (b[1] == '[') return decode_csi(b, final);
  if (b[1] == 'O') {
    if (b.size() == 2) return unfinished(final);
    const int code = letter_code(b[2]);
    return key_of(code ? scan(code) : "", 3);
  }
  // ESC and another key (Alt+key): the Esc key, then that key.
  return key_of(std::string(1, kEsc), 1);
}

std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

DecodedKey decode_utf8(std::string_view b, bool final) {
  const auto lead = static_cast<unsigned char>(b[0]);
  const std::size_t length = utf8_length(lead);
  // Not UTF-8: the byte is taken as the CP437 byte it already is.
  if (length == 0) return key_of(std::string(1, b[0]), 1);
  std::size_t have = 1;
  while (have < length && have < b.size() && (static_cast<unsigned char>(b[have]) & 0xC0) == 0x80) {
    ++have;
  }
  if (have < length) {
    if (have == b.size() && !final) return {"", 0, true};
    return key_of(std::string(1, b[0]), 1);
  }
  const auto byte = cp437_byte(b.substr(0, length));
  return key_of(std::string(1, byte ? static_cast<char>(*byte) : '?'), length);
}

}  // namespace

DecodedKey decode_key(std::string_view bytes, bool final) {
  const char c = bytes.front();
  if (c == kEsc) return decode_escape(bytes, final);
  if (c == '\x7f') return key_of("\b", 1);  // the Backspace key of most terminals
  if (c == '\n') return key_of("\r", 1);    // Enter, as DOS gives it
  if (static_cast<unsigned char>(c) < 0x80) return key_of(std::string(1, c), 1);
  return decode_utf8(bytes, final);
}

}  // namespace platform
