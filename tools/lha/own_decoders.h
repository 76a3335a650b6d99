// The methods that LHA.EXE decodes with its own code because liblhasa has
// no decoder for them: -lh2- and -lh3-, the rare methods of LHarc 2.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "tools/lha/window_decoder.h"

namespace lha {

bool has_own_decoder(std::string_view method);

// A decoder of `size` bytes from `source`, or null for another method.
std::unique_ptr<WindowDecoder> make_own_decoder(std::string_view method, ByteSource source,
                                                std::uint64_t size);

}  // namespace lha
