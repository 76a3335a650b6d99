// Reads and deflates the files to pack on every core, ahead of the archive
// writer, which takes them in order. Files are handled in the order given and
// only while the bytes held stay under a memory budget (the oldest piece may
// always start), so a tree of any size goes through in bounded memory; a
// small set held whole within the budget starts its biggest pieces first, on
// no more threads than that order needs. A file much bigger than one core's
// share, or than kLargestPiece, is cut into pieces deflated side by side and
// joined into one stream; a big one is handed out piece after piece, so no
// big file is ever held whole. A thread starts only for work enough to pay
// for it: for a few small files none does, and the writer packs each piece
// itself when it asks for it; with fewer threads than cores the writer
// deflates beside them while it waits. A file of up to 1 MiB holding
// more than a fifth of all the bytes would set the time alone at the
// near-optimal levels, so it is deflated at level 9 instead. At level 0
// every file is stored as it is, read and summed on the same threads.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tools/pkzip/memory_budget.h"
#include "tools/thread.h"

struct libdeflate_compressor;

namespace pkzip {

struct FileJob {
  int root_fd = -1;           // the folder the path starts from; stays open
  std::string host_relative;  // below the root, "/" separated
  std::uint64_t size_hint = 0;
  int fd = -1;                // the file already open (not owned), read as it is; else opened by its path
};

// A whole file, or one piece of a file cut in pieces.
struct PackedFile {
  std::vector<unsigned char> bytes;  // the deflate stream (its part of it), or the data itself when stored
  std::uint64_t size = 0;            // bytes read from the file
  std::uint32_t crc = 0;             // CRC-32 of those bytes
  bool deflated = false;             // false: stored (level 0, or a whole file deflate did not shrink)
  int error_number = 0;              // reading failed (errno); nothing else is valid
};

class DeflatePool {
 public:
  // `level` is libdeflate's (1-12), or 0 to store every file. A file that
  // would keep the other cores waiting goes at `critical_level` at most.
  // The threads and what they hold stay within `memory_budget` (one piece
  // at a time when even one thread's share does not fit).
  DeflatePool(std::vector<FileJob> jobs, int level, unsigned threads,
              const MemoryBudget& memory_budget, int critical_level = kQuickLevel);
  // Files above 1.5 pieces are cut; pieces are never smaller than this.
  static constexpr std::uint64_t kSmallestPiece = std::uint64_t{64} << 10;
  // Nor bigger than this, on any number of cores, so that what the pieces in
  // flight hold stays within the budget whatever the files' sizes (4 MiB
  // pieces come out about 0.1 % bigger than 12 MiB ones).
  static constexpr std::uint64_t kLargestPiece = std::uint64_t{4} << 20;
  // Sets up to this size start their biggest pieces first.
  static constexpr std::uint64_t kLargestFirstUpTo = std::uint64_t{4} << 20;
  // A file of up to kCriticalUpTo bytes holding more than 1/kCriticalPart
  // of all the bytes goes at the critical level at most (kQuickLevel
  // unless told); bigger files are cut.
  static constexpr std::uint64_t kCriticalPart = 5;
  static constexpr std::uint64_t kCriticalUpTo = std::uint64_t{1} << 20;
  static constexpr int kQuickLevel = 9;
  ~DeflatePool();
  DeflatePool(const DeflatePool&) = delete;
  DeflatePool& operator=(const DeflatePool&) = delete;

  // `call` runs (unlocked) each time the writer is about to wait for a thread.
  void call_before_waiting(std::function<void()> call) { before_waiting_ = std::move(call); }
  // Waits until job `index` is done; not for a job handed out in pieces.
  const PackedFile& wait(std::size_t index);
  // Frees the bytes of job `index` once the writer has copied them.
  void release(std::size_t index);
  // A file above kWholeUpTo cut in pieces is handed out piece after piece,
  // never held whole: its pieces are parts of one deflate stream (a piece
  // that does not shrink is stored blocks), or of the data when storing.
  bool in_pieces(std::size_t index) const { return piece_count(index) > 1 && jobs_[index].size_hint > kWholeUpTo; }
  static constexpr std::uint64_t kWholeUpTo = 2 * kLargestPiece;
  // Waits until piece `piece` of such a job is done; its sizes stay valid after release.
  const PackedFile& wait_piece(std::size_t index, std::size_t piece);
  void release_piece(std::size_t index, std::size_t piece);
  // How many pieces job `index` was cut into (1: not cut).
  std::size_t piece_count(std::size_t index) const { return first_piece_[index + 1] - first_piece_[index]; }
  // How many threads deflate beside the writer (none: it packs every piece itself).
  std::size_t threads_started() const { return threads_.size(); }
  // The level the first piece of job `index` is deflated at.
  int level_of(std::size_t index) const { return pieces_[first_piece_[index]].level; }

 private:
  // A byte range of one job's file; the last piece reads on to the end.
  struct Piece {
    std::size_t job = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool whole = true;  // the file in one piece
    bool last = true;
    int level = 0;
  };
  // A thread's compressors, one per level, made when first needed.
  class Compressors {
   public:
    Compressors() = default;
    Compressors(const Compressors&) = delete;
    Compressors& operator=(const Compressors&) = delete;
    ~Compressors();
    libdeflate_compressor* at(int level);  // null when out of memory
   private:
    libdeflate_compressor* made_[13] = {};
  };

  // Sets (true) or keeps (false) the order in which pieces start.
  bool go_largest_first(std::uint64_t total);
  std::size_t threads_for_largest_first() const;
  std::size_t fit_in_memory(std::size_t count, std::uint64_t memory_budget);
  void start_threads(std::size_t count);
  void work();
  void choose_levels(std::uint64_t total);
  std::uint64_t work_of(const Piece& piece) const;
  void pack(std::size_t index, Compressors& compressors);
  void pack_piece(const Piece& piece, PackedFile& out, libdeflate_compressor* compressor) const;
  void hold_what_is_kept(std::size_t index);  // under the lock
  bool take_turn(std::unique_lock<std::mutex>& lock);
  template <typename Ready>
  void await(std::unique_lock<std::mutex>& lock, std::size_t job, std::size_t last_piece, Ready ready);
  bool job_done(std::size_t index) const;
  void assemble(std::size_t index);

  std::vector<FileJob> jobs_;
  std::vector<PackedFile> results_;       // per job held whole, once assembled
  std::vector<bool> assembled_;
  std::vector<Piece> pieces_;
  std::vector<std::size_t> first_piece_;  // per job, and one past the last
  std::vector<std::size_t> order_;        // the pieces in the order they start
  std::vector<PackedFile> packed_pieces_;
  std::vector<bool> done_;                // per piece
  std::vector<std::uint64_t> held_;       // budget each piece holds
  Compressors own_compressors_;          // the writer's, when it packs
  bool writer_works_ = false;             // the writer packs beside the threads while it waits
  std::function<void()> before_waiting_;
  int level_;
  int critical_level_;
  std::uint64_t budget_ = 0;               // with threads: what they and the pieces in flight may hold
  std::uint64_t in_use_ = 0;
  std::size_t next_ = 0;
  bool stopping_ = false;
  static constexpr std::size_t kNoJob = static_cast<std::size_t>(-1);
  std::size_t awaited_ = kNoJob;          // the job the writer waits for
  std::size_t waiting_workers_ = 0;       // threads waiting for their turn
  std::mutex mutex_;
  std::condition_variable changed_;       // for the threads: a turn or the budget
  std::condition_variable job_ready_;     // for the writer: its job is done
  std::vector<tools::Thread> threads_;
};

}  // namespace pkzip
