/*
 * Takes bits from a refillable buffer, highest first; bits() builds its values by calling bit().
 */
#include "tools/lha/bit_input.h"

namespace lha {

unsigned BitInput::bit() {
  if (bits_left_ == 0) {
    if (begin_ == end_ && !ended_) {
      begin_ = 0;
      end_ = source_(buffer_.data(), buffer_.size());
      // An empty fill is final: the source is not asked again.
      ended_ = end_ == 0;
    }
    if (begin_ == end_) {
      ++bits_past_end_;
      return 0;
    }
    byte_ = buffer_[begin_++];
    bits_left_ = 8;
  }
  --bits_left_;
  return (byte_ >> bits_left_) & 1u;
}

unsigned BitInput::bits(int count) {
  unsigned value = 0;
  for (int i = 0; i < count; ++i) value = (value << 1) | bit();
  return value;
}

}  // namespace lha
