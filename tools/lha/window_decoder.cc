/*
 * Turns codes into bytes through a ring buffer whose size is a power of two, so a mask wraps
 * positions. An unfinished copy is kept between calls and resumes on the next read.
 */
#include "tools/lha/window_decoder.h"

namespace lha {

std::size_t WindowDecoder::read(std::uint8_t* out, std::size_t length) {
  const std::size_t mask = window_.size() - 1;
  std::size_t done = 0;
  while (done < length && produced_ < size_) {
    if (copy_left_ > 0) {
      const std::uint8_t byte = window_[copy_from_];
      copy_from_ = (copy_from_ + 1) & mask;
      --copy_left_;
      // Stored before the next byte is fetched, so a copy may overlap itself: distance 1 and
      // length 5 repeat the last byte five times.
      put(byte);
      out[done++] = byte;
      ++produced_;
      continue;
    }
    if (damaged()) break;
    const int code = next_code();
    if (code < 0) {
      damaged_ = true;
      break;
    }
    if (code < 256) {
      put(static_cast<std::uint8_t>(code));
      out[done++] = static_cast<std::uint8_t>(code);
      ++produced_;
      ++counted_;
      continue;
    }
    const int length = copy_length(code);
    const std::int64_t distance = next_distance(counted_);
    if (length < 0 || length > kLongestCopy || distance < 1 ||
        static_cast<std::uint64_t>(distance) > window_.size()) {
      damaged_ = true;
      break;
    }
    copy_left_ = static_cast<std::size_t>(length);
    copy_from_ = (position_ - static_cast<std::size_t>(distance)) & mask;
    counted_ += copy_left_;
  }
  return done;
}

}  // namespace lha
