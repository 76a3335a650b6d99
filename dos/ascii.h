// ASCII letters alone, whatever the code page: DOS upper-cases a to z in
// names and commands and leaves every other byte as it is.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// Upper-cases the ASCII letters a to z only; every other byte stays.
std::string to_upper_ascii(std::string_view text);
char to_upper_ascii(char c);
// One of the ASCII letters A to Z or a to z.
bool is_ascii_letter(char c);

}  // namespace dos
