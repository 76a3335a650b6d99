// -lh2-: the sliding window with both codes adaptive. The byte and length
// codes start with every symbol once; the distance codes (the top 7 bits
// of a distance, the low 6 following as they are) start with the first 64
// bytes only and gain one code for each further 64 bytes of data.
#pragma once

#include "tools/lha/adaptive_huffman.h"
#include "tools/lha/window_decoder.h"

namespace lha {

class Lh2Decoder : public WindowDecoder {
 public:
  Lh2Decoder(ByteSource source, std::uint64_t size);

  static constexpr int kWindowBits = 13;  // 8 KB
  static constexpr int kCodes = 286;  // the last one takes 8 more bits
  static constexpr int kDistanceCodes = 128;

 private:
  int next_code() override;
  std::int64_t next_distance(std::uint64_t counted) override;

  AdaptiveHuffman codes_;
  AdaptiveHuffman distances_;
  int next_distance_code_ = 1;  // added once the data passes 64 bytes per code
};

}  // namespace lha
