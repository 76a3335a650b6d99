// How an entry's name is marked in the ZIP archive. Names are the host's
// bytes as they are: plain ASCII unmarked, valid UTF-8 with other characters
// marked as UTF-8, anything else (the code page 437 bytes of names extracted
// from DOS archives, and UTF-8 with a control byte, which libzip does not
// mark) stored unmarked, which readers take as code page 437.
#pragma once

#include <zip.h>

#include <string>
#include <string_view>
#include <unordered_map>

namespace pkzip {

bool is_ascii(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// The libzip flags for zip_file_add.
zip_flags_t name_encoding(std::string_view name);

// The archive's entries by their names as stored. libzip's own lookup
// compares names converted from code page 437, which misses raw names.
std::unordered_map<std::string, zip_uint64_t> entries_by_raw_name(zip_t* archive);

}  // namespace pkzip
