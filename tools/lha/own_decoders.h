// The methods that LHA.EXE decodes with its own code because liblhasa has
// no decoder for them: -lh2- and -lh3-, the rare methods of LHarc 2, and
// LHARK's -lh7- (called -lk7- here), which is not the -lh7- of LHA.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tools/lha/window_decoder.h"

namespace lha {

// The method an entry's data is in: the stated one, but -lk7- for the
// -lh7- of a level 1 header from LHARK (system ' ').
std::string decoding_method(std::string_view method, int header_level, char os_type);

bool has_own_decoder(std::string_view method);

// A decoder of `size` bytes from `source`, or null for another method.
std::unique_ptr<WindowDecoder> make_own_decoder(std::string_view method, ByteSource source,
                                                std::uint64_t size);

}  // namespace lha
