/*
 * Turns raw host bytes into printable text by walking them once from front to back. The terminal
 * form and the JSON text form step character by character, asking one shared UTF-8 check how far
 * to go, where 0 marks a byte that belongs to no valid character. The exact JSON form skips that
 * check and escapes byte by byte.
 */
#include "conversion/host_text.h"

#include <cstdio>

#include "dos/code_page.h"

namespace vornale {
namespace {

// The length of the valid UTF-8 character at `at`; 0 when none starts there.
std::size_t character_length(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  // The lead byte only proposes a length and the validity check decides: E6 97 at the end of the
  // text proposes 3 with 2 bytes left, so the answer is 0.
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (length > bytes.size() - at || !dos::is_valid_utf8(bytes.substr(at, length))) return 0;
  return length;
}

// U+0080 to U+009F, the C1 controls, written as two bytes C2 80 to C2 9F.
bool is_c1_control(std::string_view bytes, std::size_t at, std::size_t length) {
  return length == 2 && static_cast<unsigned char>(bytes[at]) == 0xC2 &&
         static_cast<unsigned char>(bytes[at + 1]) < 0xA0;
}

std::string octal(unsigned char byte) {
  // A backslash, three digits and the terminating zero fill the five bytes: 0x1B gives \033.
  char text[5];
  std::snprintf(text, sizeof text, "\\%03o", byte);
  return text;
}

std::string json_escape(unsigned char byte) {
  switch (byte) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\n': return "\\n";
    case '\t': return "\\t";
    case '\r': return "\\r";
    default: break;
  }
  if (byte >= 0x20 && byte < 0x7F) return std::string(1, static_cast<char>(byte));
  char text[7];
  std::snprintf(text, sizeof text, "\\u%04x", byte);
  return text;
}

}  // namespace

std::string escaped_for_terminal(std::string_view bytes) {
  std::string out;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = character_length(bytes, at);
    // A C1 control is valid UTF-8, yet a terminal may obey it, so it is not copied through: C2 9B
    // becomes \302\233.
    if (length > 1 && !is_c1_control(bytes, at, length)) {
      out.append(bytes.substr(at, length));
      at += length;
      continue;
    }
    if (length > 1) {  // a C1 control: each of its bytes
      out += octal(byte) + octal(static_cast<unsigned char>(bytes[at + 1]));
      at += length;
      continue;
    }
    ++at;
    // Each continue here goes on with the outer loop, so a byte with a short escape never reaches
    // the octal fallback.
    switch (byte) {
      case '\\': out += "\\\\"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(static_cast<char>(byte));
    } else {
      out += octal(byte);
    }
  }
  return out;
}

std::string json_text(std::string_view bytes) {
  std::string out = "\"";
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = character_length(bytes, at);
    if (length > 1) {
      out.append(bytes.substr(at, length));
      at += length;
    } else if (length == 1) {
      out += json_escape(static_cast<unsigned char>(bytes[at++]));
    } else {
      // One replacement for each bad byte, not for each run of them: a cut-off E6 97 gives two.
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++at;
    }
  }
  return out + "\"";
}

std::string json_bytes(std::string_view bytes) {
  std::string out = "\"";
  for (const char byte : bytes) out += json_escape(static_cast<unsigned char>(byte));
  return out + "\"";
}

}  // namespace vornale
