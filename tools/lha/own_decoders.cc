/*
 * Picks a decoder by method name. An entry's stated method has to go through decoding_method
 * first, since the comparisons here know LHARK's data only as -lk7-. The names has_own_decoder
 * accepts must match those make_own_decoder builds, or a caller gets null after a yes.
 */
#include "tools/lha/own_decoders.h"

#include "tools/lha/lh2_decoder.h"
#include "tools/lha/lh3_decoder.h"
#include "tools/lha/lk7_decoder.h"

namespace lha {

std::string decoding_method(std::string_view method, int header_level, char os_type) {
  if (method == "-lh7-" && header_level == 1 && os_type == ' ') return "-lk7-";
  return std::string(method);
}

bool has_own_decoder(std::string_view method) {
  return method == "-lh2-" || method == "-lh3-" || method == "-lk7-";
}

std::unique_ptr<WindowDecoder> make_own_decoder(std::string_view method, ByteSource source,
                                                std::uint64_t size) {
  if (method == "-lh2-") return std::make_unique<Lh2Decoder>(std::move(source), size);
  if (method == "-lh3-") return std::make_unique<Lh3Decoder>(std::move(source), size);
  if (method == "-lk7-") return std::make_unique<Lk7Decoder>(std::move(source), size);
  return nullptr;
}

}  // namespace lha
