/*
 * Turns -lh2- input into codes and distances for WindowDecoder, both read from adaptive trees over
 * the shared input_.
 */
#include "tools/lha/lh2_decoder.h"

namespace lha {

Lh2Decoder::Lh2Decoder(ByteSource source, std::uint64_t size)
    : WindowDecoder(std::move(source), size, kWindowBits),
      codes_(AdaptiveHuffman::with_symbols(kCodes)),
      distances_(AdaptiveHuffman::with_first_symbol(kDistanceCodes)) {}

int Lh2Decoder::next_code() {
  const int code = codes_.decode(input_);
  return code == kCodes - 1 ? code + static_cast<int>(input_.bits(8)) : code;
}

std::int64_t Lh2Decoder::next_distance(std::uint64_t counted) {
  // At counted 64 nothing is added; at 65 code 1 joins, before decoding, since the next symbol may
  // be the new one.
  while (next_distance_code_ < kDistanceCodes &&
         counted > std::uint64_t{64} * static_cast<unsigned>(next_distance_code_)) {
    distances_.add(next_distance_code_++);
  }
  const int high = distances_.decode(input_);
  return (high << 6 | static_cast<int>(input_.bits(6))) + 1;
}

}  // namespace lha
