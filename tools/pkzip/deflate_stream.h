// Deflates one file too big to hold in memory on several threads: the file
// is read in pieces, a window of pieces is deflated side by side, and their
// streams are handed out in order, joined into one deflate stream, while the
// next pieces are deflated. Memory stays bounded by the window whatever the
// file's size. The size and CRC-32 of the data are known once the stream has
// been handed out to its end. With no thread to be had, the reader deflates
// each piece itself when it needs it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "tools/thread.h"

struct libdeflate_compressor;

namespace pkzip {

// One piece of a joined stream: its bytes of the stream and of the file. Each
// piece inflates alone, so a stream can be read back piece by piece.
struct StreamPiece {
  std::uint64_t packed = 0;
  std::uint64_t size = 0;
};

class DeflateStream {
 public:
  // `fd` stays the caller's and open while the stream lives; `size` is the
  // file's size when opened: a file that then grows or shrinks fails the
  // stream. `level` is libdeflate's (1-12).
  // The threads and their pieces hold no more than `memory_budget` (one
  // thread at least).
  DeflateStream(int fd, std::uint64_t size, int level, unsigned threads, std::uint64_t piece_size,
                std::uint64_t memory_budget = std::uint64_t{192} << 20);
  ~DeflateStream();
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;

  // Copies up to `length` bytes of the stream into `data`: how many, 0 at
  // its end, -1 on failure (then error_number() or changed() tells why).
  std::int64_t read(unsigned char* data, std::size_t length);

  int error_number() const { return error_number_; }
  bool changed() const { return changed_; }  // the file's size changed meanwhile
  bool finished() const { return finished_; }
  // Once finished: the bytes read from the file, their CRC-32, the stream's
  // bytes. Before, size() counts the file's bytes of the pieces handed out.
  std::uint64_t size() const { return size_; }
  std::uint32_t crc() const { return crc_; }
  std::uint64_t packed_size() const { return packed_size_; }
  const std::vector<StreamPiece>& pieces() const { return pieces_; }
  // Threads deflating besides the reader (0: the reader does it all).
  std::size_t thread_count() const { return threads_.size(); }

 private:
  // One piece of the window: the piece k of the file sits in slot k % window.
  struct Slot {
    bool done = false;
    std::vector<unsigned char> bytes;  // its part of the stream
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    int error_number = 0;
    bool changed = false;
  };
  // What a thread needs to deflate a piece.
  struct Tools {
    libdeflate_compressor* compressor = nullptr;
    std::vector<unsigned char> raw;
    std::vector<unsigned char> packed;
    explicit Tools(int level);
    ~Tools();
    Tools(const Tools&) = delete;
    Tools& operator=(const Tools&) = delete;
  };

  void start_threads(std::size_t count);
  void work();
  void pack(std::uint64_t piece, Slot& slot, Tools& tools) const;
  void pack_guarded(std::uint64_t piece, Slot& slot, Tools* tools) const;
  bool head_ready(std::unique_lock<std::mutex>& lock);
  void take_piece(Slot& slot);

  int fd_;
  std::uint64_t file_size_;
  int level_;
  std::uint64_t piece_size_;
  std::uint64_t piece_count_;
  std::vector<Slot> slots_;
  std::uint64_t claimed_ = 0;  // pieces handed to a thread so far
  std::uint64_t head_ = 0;     // the piece being handed out
  std::size_t offset_ = 0;     // within the head piece's bytes
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable changed_signal_;
  std::vector<tools::Thread> threads_;
  std::unique_ptr<Tools> own_tools_;  // the reader's, made when it first deflates

  int error_number_ = 0;
  bool changed_ = false;
  bool finished_ = false;
  std::uint64_t size_ = 0;
  std::uint32_t crc_ = 0;
  std::uint64_t packed_size_ = 0;
  std::vector<StreamPiece> pieces_;
};

}  // namespace pkzip
