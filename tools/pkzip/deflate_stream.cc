#include "tools/pkzip/deflate_stream.h"

#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "dos/full_io.h"
#include "tools/pkzip/deflate_join.h"

namespace pkzip {
namespace {

// Each thread holds its compressor (about 9 MiB at levels 10-12) and three
// pieces' worth while it works (the piece, its stream, the stream inflated
// back to check it).
constexpr std::uint64_t kCompressorMemory = std::uint64_t{9} << 20;

// Reads up to `length` bytes at `offset`; how many were there, or -errno.
std::int64_t read_at(int fd, std::uint64_t offset, unsigned char* data, std::size_t length) {
  const ssize_t got = dos::read_full_at(fd, data, length, static_cast<off_t>(offset));
  return got < 0 ? -errno : static_cast<std::int64_t>(got);
}

}  // namespace

DeflateStream::Tools::Tools(int level) : compressor(libdeflate_alloc_compressor(level)) {}

DeflateStream::Tools::~Tools() { libdeflate_free_compressor(compressor); }

DeflateStream::DeflateStream(int fd, std::uint64_t size, int level, unsigned threads, std::uint64_t piece_size,
                             std::uint64_t memory_budget)
    : fd_(fd),
      file_size_(size),
      level_(level),
      piece_size_(std::max<std::uint64_t>(1, piece_size)),
      piece_count_(std::max<std::uint64_t>(1, (size + piece_size_ - 1) / piece_size_)) {
  const std::uint64_t most_threads = std::max<std::uint64_t>(1, memory_budget / (kCompressorMemory + 3 * piece_size_));
  const std::size_t count = std::min<std::uint64_t>({std::max(1u, threads), piece_count_, most_threads});
  // A few pieces more than threads, so that a slow piece at the head does
  // not stop the others at once.
  slots_.resize(count > 1 ? count + std::max<std::size_t>(2, count / 4) : 1);
  if (count > 1) start_threads(count);
}

// Threads the system will not give are done without.
void DeflateStream::start_threads(std::size_t count) {
  try {
    threads_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
  } catch (const std::exception&) {
  }
}

DeflateStream::~DeflateStream() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_signal_.notify_all();
  for (tools::Thread& thread : threads_) thread.join();
}

// Takes the next piece while it fits in the window.
void DeflateStream::work() {
  std::unique_ptr<Tools> tools;
  try {
    tools = std::make_unique<Tools>(level_);
  } catch (const std::bad_alloc&) {
  }
  std::unique_lock lock(mutex_);
  while (true) {
    changed_signal_.wait(lock, [&] {
      return stopping_ || claimed_ >= piece_count_ || claimed_ < head_ + slots_.size();
    });
    if (stopping_ || claimed_ >= piece_count_) break;
    const std::uint64_t piece = claimed_++;
    Slot& slot = slots_[piece % slots_.size()];
    lock.unlock();
    pack_guarded(piece, slot, tools.get());
    lock.lock();
    slot.done = true;
    changed_signal_.notify_all();
  }
}

// Too little memory fails the piece, so the file.
void DeflateStream::pack_guarded(std::uint64_t piece, Slot& slot, Tools* tools) const {
  if (tools == nullptr || tools->compressor == nullptr) {
    slot.error_number = ENOMEM;
    return;
  }
  try {
    pack(piece, slot, *tools);
  } catch (const std::bad_alloc&) {
    slot.bytes = {};
    slot.error_number = ENOMEM;
  }
}

void DeflateStream::pack(std::uint64_t piece, Slot& slot, Tools& tools) const {
  const std::uint64_t offset = piece * piece_size_;
  const auto length = static_cast<std::size_t>(std::min(piece_size_, file_size_ - offset));
  const bool last = piece + 1 == piece_count_;
  // The last piece asks for one byte more, which tells a file grown since.
  tools.raw.resize(length + (last ? 1 : 0));
  const std::int64_t got = read_at(fd_, offset, tools.raw.data(), tools.raw.size());
  if (got < 0) {
    slot.error_number = static_cast<int>(-got);
    return;
  }
  if (static_cast<std::uint64_t>(got) != length) {
    slot.changed = true;
    return;
  }
  const unsigned char* raw = tools.raw.data();
  slot.size = length;
  slot.crc = static_cast<std::uint32_t>(libdeflate_crc32(0, raw, length));
  // The stream must come out smaller than the data, else the piece is stored.
  std::size_t packed_length = 0;
  if (length > 1) {
    tools.packed.resize(length - 1);
    packed_length = libdeflate_deflate_compress(tools.compressor, raw, length, tools.packed.data(), length - 1);
  }
  if (packed_length == 0) {
    slot.bytes.reserve(length + 5 * (length / 0xFFFF + 1));
    append_stored_blocks(slot.bytes, raw, length, last);
    return;
  }
  slot.bytes.reserve(packed_length + 8);
  slot.bytes.assign(tools.packed.begin(), tools.packed.begin() + static_cast<std::ptrdiff_t>(packed_length));
  // A piece but the last must let the next one follow in the same stream.
  if (!last && !make_joinable(slot.bytes, raw, length)) {
    slot.bytes = {};
    slot.error_number = EIO;
  }
}

// Waits for the head piece, deflating it here when no thread runs; false
// when it failed.
bool DeflateStream::head_ready(std::unique_lock<std::mutex>& lock) {
  Slot& slot = slots_[head_ % slots_.size()];
  if (threads_.empty() && !slot.done && claimed_ == head_) {
    ++claimed_;
    lock.unlock();
    if (!own_tools_) {
      try {
        own_tools_ = std::make_unique<Tools>(level_);
      } catch (const std::bad_alloc&) {
      }
    }
    pack_guarded(head_, slot, own_tools_.get());
    lock.lock();
    slot.done = true;
  }
  changed_signal_.wait(lock, [&] { return slot.done; });
  if (slot.error_number != 0 || slot.changed) {
    error_number_ = slot.error_number;
    changed_ = slot.changed;
    return false;
  }
  return true;
}

// The head piece is handed out: its sums are added and its slot freed.
void DeflateStream::take_piece(Slot& slot) {
  crc_ = head_ == 0 ? slot.crc : combine_crc(crc_, slot.crc, slot.size);
  size_ += slot.size;
  packed_size_ += slot.bytes.size();
  pieces_.push_back({slot.bytes.size(), slot.size});
  slot = Slot{};
  ++head_;
  offset_ = 0;
  changed_signal_.notify_all();
}

std::int64_t DeflateStream::read(unsigned char* data, std::size_t length) {
  if (error_number_ != 0 || changed_) return -1;
  std::unique_lock lock(mutex_);
  while (true) {
    if (head_ == piece_count_) {
      finished_ = true;
      return 0;
    }
    if (!head_ready(lock)) return -1;
    Slot& slot = slots_[head_ % slots_.size()];
    if (offset_ < slot.bytes.size()) {
      const std::size_t count = std::min(length, slot.bytes.size() - offset_);
      std::memcpy(data, slot.bytes.data() + offset_, count);
      offset_ += count;
      return static_cast<std::int64_t>(count);
    }
    take_piece(slot);
  }
}

}  // namespace pkzip
