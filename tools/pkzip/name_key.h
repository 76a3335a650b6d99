// The key by which an extraction tells two entry names apart: two names of
// one key land on the same file of a case-insensitive disk (and on the same
// file of any disk when they differ only in separators or "./").
#pragma once

#include <string>
#include <string_view>

namespace pkzip {

// `name` in UTF-8 (bytes that are not UTF-8 are kept as they are): "\" read
// as "/", empty and "." parts and a leading or trailing "/" dropped, then
// normalised to NFC and case-folded (Unicode's simple case folding).
// "SUB\\./A.TXT" and "sub/a.txt" have one key.
std::string name_key(std::string_view name);

}  // namespace pkzip
