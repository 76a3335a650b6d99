#include "tools/lha/own_decoders.h"

#include "tools/lha/lh2_decoder.h"
#include "tools/lha/lh3_decoder.h"

namespace lha {

bool has_own_decoder(std::string_view method) {
  return method == "-lh2-" || method == "-lh3-";
}

std::unique_ptr<WindowDecoder> make_own_decoder(std::string_view method, ByteSource source,
                                                std::uint64_t size) {
  if (method == "-lh2-") return std::make_unique<Lh2Decoder>(std::move(source), size);
  if (method == "-lh3-") return std::make_unique<Lh3Decoder>(std::move(source), size);
  return nullptr;
}

}  // namespace lha
