// How an entry's name is marked in the ZIP archive. Names are the host's
// bytes as they are: plain ASCII unmarked, valid UTF-8 with other characters
// marked as UTF-8, anything else (the code page 437 bytes of names extracted
// from DOS archives) stored unmarked, which readers take as code page 437.
#pragma once

#include <zip.h>

#include <string_view>

namespace pkzip {

bool is_ascii(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// The libzip flags for zip_file_add.
zip_flags_t name_encoding(std::string_view name);

}  // namespace pkzip
