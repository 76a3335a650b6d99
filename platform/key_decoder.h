// Turns the bytes a terminal sends for keys into DOS keys: one character,
// or NUL and a scan code for cursor and function keys.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct DecodedKey {
  std::string key;           // empty for a sequence that names no DOS key
  std::size_t consumed = 0;  // bytes taken off the front
  bool incomplete = false;   // the bytes may be the start of a longer key
};

// Decodes the key at the front of `bytes` (not empty). With `final` false
// an unfinished escape or UTF-8 sequence is reported as incomplete; with
// `final` true it is taken as it stands (a lone ESC is the Esc key).
DecodedKey decode_key(std::string_view bytes, bool final);

}  // namespace platform
