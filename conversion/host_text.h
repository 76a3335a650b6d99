// Host names (bytes, most often UTF-8) written where people and programs
// read them: on a terminal, escaped as `ls -b` escapes them, and in JSON.
#pragma once

#include <string>
#include <string_view>

namespace vornale {

// UTF-8 characters stay as they are, blanks included; a backslash is "\\",
// a control character "\n", "\t", ... or "\ooo", and so is each byte that
// starts no valid UTF-8 character ("\351" for a Latin-1 "é").
std::string escaped_for_terminal(std::string_view bytes);

// The bytes as a JSON string, quotes included; each byte that starts no
// valid UTF-8 character becomes U+FFFD.
std::string json_text(std::string_view bytes);

// The bytes as a JSON string that gives them back exactly: each byte is the
// character of that number (U+0000 to U+00FF, "\u00e9" for byte E9).
std::string json_bytes(std::string_view bytes);

}  // namespace vornale
