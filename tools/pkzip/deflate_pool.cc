#include "tools/pkzip/deflate_pool.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <numeric>

#include "tools/pkzip/beneath.h"
#include "tools/pkzip/deflate_join.h"

namespace pkzip {
namespace {

// What a job may hold while it runs: the file and room for its deflate stream.
std::uint64_t bytes_needed(std::uint64_t size) { return 2 * size + 4096; }

// What a thread's compressor takes once it has deflated a piece or two:
// libdeflate's near-optimal parser keeps about 9 MiB of tables, the others
// well under one.
std::uint64_t compressor_memory(int level) {
  return level > DeflatePool::kQuickLevel ? std::uint64_t{9} << 20 : level > 0 ? std::uint64_t{1} << 20 : 0;
}

// Reads from `offset` to the end of a regular file (`to_end`) or `length`
// bytes at most; errno value on failure. Read to its end, a file is asked
// for one byte more than `length`, its size when listed: a read that comes
// short there has met the end, and a full one tells a grown file.
int read_range(int fd, std::uint64_t offset, std::uint64_t length, bool to_end, std::vector<unsigned char>& bytes) {
  bytes.resize(static_cast<std::size_t>(length) + (to_end ? 1 : 0));
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::pread(fd, bytes.data() + filled, bytes.size() - filled, static_cast<off_t>(offset + filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    if (to_end && filled == length) break;
    if (to_end && filled == bytes.size()) bytes.resize(bytes.size() * 2);
  }
  bytes.resize(filled);
  return 0;
}

}  // namespace

DeflatePool::DeflatePool(std::vector<FileJob> jobs, int level, unsigned threads,
                         const MemoryBudget& memory_budget, int critical_level)
    : jobs_(std::move(jobs)),
      results_(jobs_.size()),
      assembled_(jobs_.size(), false),
      level_(level),
      critical_level_(critical_level) {
  std::uint64_t total = 0;
  for (const FileJob& job : jobs_) total += job.size_hint;
  // Pieces of about half a thread's share: the biggest file no longer sets
  // the time alone. Each piece starts without the text before it, which
  // costs a few bytes; below 64 KiB that cost grows quickly. On one thread,
  // and when storing, files are cut only to bound the memory.
  const std::uint64_t piece_size =
      threads > 1 && level_ > 0 ? std::clamp<std::uint64_t>(total / (2 * threads), kSmallestPiece, kLargestPiece)
                                : kLargestPiece;
  for (std::size_t i = 0; i < jobs_.size(); ++i) {
    first_piece_.push_back(pieces_.size());
    const std::uint64_t size = jobs_[i].size_hint;
    if (size <= piece_size + piece_size / 2) {
      pieces_.push_back({i, 0, size, true, true});
      continue;
    }
    const std::uint64_t count = (size + piece_size - 1) / piece_size;
    const std::uint64_t length = (size + count - 1) / count;
    for (std::uint64_t k = 0; k < count; ++k) {
      const bool last = k + 1 == count;
      pieces_.push_back({i, k * length, last ? size - k * length : length, false, last});
    }
  }
  first_piece_.push_back(pieces_.size());
  choose_levels(total);
  packed_pieces_.resize(pieces_.size());
  done_.assign(pieces_.size(), false);
  held_.assign(pieces_.size(), 0);
  // A thread and its compressor cost some fifteen system calls and about as
  // much time as deflating 16 KiB at level 10; a thread starts for every
  // 32 KiB of data (128 KiB at the faster levels, 2 MiB to read when
  // storing), which keeps a small set's time with half the threads.
  // Up to one per piece and per core; with one, the writer does the work
  // itself.
  const std::uint64_t bytes_per_thread =
      level_ > kQuickLevel ? 32 * 1024 : level_ > 0 ? 128 * 1024 : std::uint64_t{2} << 20;
  std::size_t count = std::min<std::uint64_t>(
      {std::max<std::uint64_t>(1, total / bytes_per_thread), std::max(1u, threads), pieces_.size()});
  order_.resize(pieces_.size());
  std::iota(order_.begin(), order_.end(), std::size_t{0});
  // Largest first only when every piece fits in the budget at once: the
  // writer waits for its files in order.
  if (count > 1) count = fit_in_memory(count, memory_budget.bytes());
  if (count > 1 && go_largest_first(total)) count = std::min(count, threads_for_largest_first());
  // Below a thread for every core, the writer deflates beside its threads
  // while it waits, so that one thread fewer is started.
  writer_works_ = count > 1 && count < threads;
  if (count > 1) start_threads(writer_works_ ? count - 1 : count);
  // No thread at all: the writer packs the pieces itself, in order.
  if (threads_.empty()) std::iota(order_.begin(), order_.end(), std::size_t{0});
}

// The threads, and the pieces they hold, take no more than `memory_budget`:
// each holds its compressor and its piece while it works, and the pieces done
// before the writer takes them hold their streams. Fewer threads are started
// where the budget cannot hold one each; the pieces in flight may hold what
// is left, at most twice what the threads work on at once.
std::size_t DeflatePool::fit_in_memory(std::size_t count, std::uint64_t memory_budget) {
  std::uint64_t largest = 0;
  for (const Piece& piece : pieces_) largest = std::max(largest, bytes_needed(piece.length));
  const std::uint64_t compressor = compressor_memory(level_);
  const auto fit = static_cast<std::size_t>(std::max<std::uint64_t>(1, memory_budget / (compressor + largest)));
  count = std::min(count, fit);
  const std::uint64_t left = memory_budget > count * compressor ? memory_budget - count * compressor : 0;
  budget_ = std::min(left, 2 * std::max<std::uint64_t>(1, count) * largest);
  return count;
}

// Deflating at levels 10-12 runs at a few megabytes a second: a file
// holding a good part of a small set would keep the other cores waiting long
// after they are done, and costs most of the time on few cores too. Such a
// file goes at level 9, some four times faster for about 3 % more bytes.
// The choice does not depend on the cores, so that the archive is the same
// on every machine.
void DeflatePool::choose_levels(std::uint64_t total) {
  for (Piece& piece : pieces_) {
    const std::uint64_t size = jobs_[piece.job].size_hint;
    const bool critical = size <= kCriticalUpTo && size * kCriticalPart > total;
    piece.level = critical ? std::min(level_, critical_level_) : level_;
  }
}

// The time a piece takes, in the units of level 9's bytes.
std::uint64_t DeflatePool::work_of(const Piece& piece) const {
  return piece.level > kQuickLevel ? 4 * piece.length : piece.length;
}

// A small set, all of it within the budget, starts its biggest pieces first:
// the biggest sets the time, and the others fill the threads around it. The
// writer waits for its files in order either way; a bigger set keeps the
// order, so the writer can write while the pool still deflates.
bool DeflatePool::go_largest_first(std::uint64_t total) {
  if (total > kLargestFirstUpTo) return false;
  std::uint64_t need = 0;
  for (const Piece& piece : pieces_) need += bytes_needed(piece.length);
  if (need > budget_) return false;
  std::stable_sort(order_.begin(), order_.end(),
                   [&](std::size_t a, std::size_t b) { return work_of(pieces_[a]) > work_of(pieces_[b]); });
  return true;
}

// Largest first, more threads than the work holds of its biggest piece end
// no sooner: the biggest alone takes as long as the rest shared out.
std::size_t DeflatePool::threads_for_largest_first() const {
  const std::uint64_t largest = work_of(pieces_[order_.front()]);
  if (largest == 0) return 1;
  std::uint64_t work = 0;
  for (const Piece& piece : pieces_) work += work_of(piece);
  return static_cast<std::size_t>((work + largest - 1) / largest);
}

// Threads the system will not give are done without: with none at all the
// writer packs every file itself.
void DeflatePool::start_threads(std::size_t count) {
  try {
    threads_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
  } catch (const std::exception&) {
  }
}

DeflatePool::~DeflatePool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (tools::Thread& thread : threads_) thread.join();
}

DeflatePool::Compressors::~Compressors() {
  for (libdeflate_compressor* compressor : made_) libdeflate_free_compressor(compressor);
}

libdeflate_compressor* DeflatePool::Compressors::at(int level) {
  if (level < 1 || level > 12) return nullptr;
  if (made_[level] == nullptr) made_[level] = libdeflate_alloc_compressor(level);
  return made_[level];
}

void DeflatePool::work() {
  Compressors compressors;
  std::unique_lock lock(mutex_);
  while (!stopping_ && next_ < pieces_.size()) {
    const std::size_t turn = next_;
    const std::size_t index = order_[turn];
    const std::uint64_t need = bytes_needed(pieces_[index].length);
    // Pieces start strictly in turn, so the writer's next job is never
    // starved by later ones holding the budget.
    ++waiting_workers_;
    changed_.wait(lock, [&] {
      return stopping_ || next_ != turn || in_use_ == 0 || in_use_ + need <= budget_;
    });
    --waiting_workers_;
    if (stopping_) break;
    if (next_ != turn) continue;
    ++next_;
    in_use_ += need;
    held_[index] = need;
    lock.unlock();
    pack(index, compressors);
    lock.lock();
    hold_what_is_kept(index);
    done_[index] = true;
    // Wakes only who may go on: the writer waiting for this job, and the
    // workers waiting for their turn.
    if (pieces_[index].job == awaited_) job_ready_.notify_one();
    if (waiting_workers_ > 0) changed_.notify_all();
  }
}

// Too little memory fails that file alone, whichever thread packs it.
void DeflatePool::pack(std::size_t index, Compressors& compressors) {
  PackedFile& out = packed_pieces_[index];
  const int level = pieces_[index].level;
  libdeflate_compressor* compressor = level > 0 ? compressors.at(level) : nullptr;
  if (level > 0 && compressor == nullptr) {
    out.error_number = ENOMEM;
    return;
  }
  try {
    pack_piece(pieces_[index], out, compressor);
  } catch (const std::bad_alloc&) {
    out = PackedFile{};
    out.error_number = ENOMEM;
  }
}

void DeflatePool::pack_piece(const Piece& piece, PackedFile& out, libdeflate_compressor* compressor) const {
  const FileJob& job = jobs_[piece.job];
  std::uint64_t size = job.size_hint;
  UniqueFd opened;
  if (job.fd < 0) {
    // O_NONBLOCK: a fifo swapped in since the walk must not hang the open.
    opened = UniqueFd(open_beneath(job.root_fd, job.host_relative, O_RDONLY | O_NONBLOCK));
    if (!opened.valid()) {
      out.error_number = -opened.get();
      return;
    }
    struct stat st {};
    if (::fstat(opened.get(), &st) != 0) {
      out.error_number = errno;
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      out.error_number = EINVAL;
      return;
    }
    size = static_cast<std::uint64_t>(st.st_size);
  }
  const int fd = job.fd >= 0 ? job.fd : opened.get();
  std::vector<unsigned char> raw;
  const std::uint64_t length = piece.whole ? size : piece.length;
  if (const int error = read_range(fd, piece.offset, length, piece.last, raw)) {
    out.error_number = error;
    return;
  }
  out.size = raw.size();
  out.crc = static_cast<std::uint32_t>(libdeflate_crc32(0, raw.data(), raw.size()));
  if (compressor == nullptr) {
    out.bytes = std::move(raw);
    return;
  }
  // The stream must come out smaller than the data, else the data is stored.
  // The output buffer is left uninitialised: a big one is a fresh mapping,
  // and only what deflate writes of it takes memory.
  std::size_t packed_length = 0;
  if (raw.size() > 1) {
    std::unique_ptr<unsigned char[]> packed(new unsigned char[raw.size() - 1]);
    packed_length = libdeflate_deflate_compress(compressor, raw.data(), raw.size(), packed.get(), raw.size() - 1);
    out.bytes.assign(packed.get(), packed.get() + packed_length);
  }
  if (packed_length > 0) {
    // A piece but the last must let the next one follow in the same stream.
    if (!piece.last && !make_joinable(out.bytes, raw.data(), raw.size())) {
      out.bytes = {};
      out.error_number = EIO;
      return;
    }
    out.bytes.shrink_to_fit();
    out.deflated = true;
  } else if (in_pieces(piece.job)) {
    // A piece handed out alone is part of its file's deflate stream whatever it holds.
    out.bytes.reserve(raw.size() + 5 * (raw.size() / 0xFFFF + 1));
    append_stored_blocks(out.bytes, raw.data(), raw.size(), piece.last);
    out.deflated = true;
  } else {
    out.bytes = std::move(raw);
  }
}

// Once a piece is done, it holds only its bytes until the writer takes them.
void DeflatePool::hold_what_is_kept(std::size_t index) {
  const std::uint64_t kept = packed_pieces_[index].bytes.capacity();
  in_use_ -= held_[index];
  held_[index] = kept;
  in_use_ += kept;
}

bool DeflatePool::job_done(std::size_t index) const {
  for (std::size_t p = first_piece_[index]; p < first_piece_[index + 1]; ++p) {
    if (!done_[p]) return false;
  }
  return true;
}

// The job's result from its pieces: the streams one after the other, the
// sizes added up, the CRCs combined. The first failing piece fails the file.
void DeflatePool::assemble(std::size_t index) {
  const std::size_t first = first_piece_[index];
  const std::size_t end = first_piece_[index + 1];
  PackedFile& out = results_[index];
  if (end - first == 1) {
    out = std::move(packed_pieces_[first]);
    return;
  }
  std::uint64_t bytes = 0;
  for (std::size_t p = first; p < end; ++p) {
    if (packed_pieces_[p].error_number != 0) {
      out.error_number = packed_pieces_[p].error_number;
      return;
    }
    bytes += packed_pieces_[p].bytes.size();
  }
  // Pieces that did not shrink go in as stored blocks; when none shrank the
  // file is stored as a whole.
  out.deflated = false;
  for (std::size_t p = first; p < end; ++p) out.deflated = out.deflated || packed_pieces_[p].deflated;
  out.bytes.reserve(bytes + 5 * (bytes / 0xFFFF + end - first));
  for (std::size_t p = first; p < end; ++p) {
    PackedFile& piece = packed_pieces_[p];
    out.crc = p == first ? piece.crc : combine_crc(out.crc, piece.crc, piece.size);
    out.size += piece.size;
    if (piece.deflated || !out.deflated) {
      out.bytes.insert(out.bytes.end(), piece.bytes.begin(), piece.bytes.end());
    } else if (!piece.bytes.empty() || p + 1 == end) {
      append_stored_blocks(out.bytes, piece.bytes.data(), piece.bytes.size(), p + 1 == end);
    }
    std::vector<unsigned char>().swap(piece.bytes);
  }
}

// The writer takes the next piece in turn, as a thread would, and packs it.
bool DeflatePool::take_turn(std::unique_lock<std::mutex>& lock) {
  if (next_ >= pieces_.size()) return false;
  const std::size_t index = order_[next_];
  const std::uint64_t need = bytes_needed(pieces_[index].length);
  if (in_use_ != 0 && in_use_ + need > budget_) return false;
  ++next_;
  in_use_ += need;
  held_[index] = need;
  if (waiting_workers_ > 0) changed_.notify_all();
  lock.unlock();
  pack(index, own_compressors_);
  lock.lock();
  hold_what_is_kept(index);
  done_[index] = true;
  if (waiting_workers_ > 0) changed_.notify_all();
  return true;
}

// Until `ready` holds: with no thread the pieces are packed here, in order,
// when first asked for; else the writer packs while there is work its turn
// may take, and waits for the threads.
template <typename Ready>
void DeflatePool::await(std::unique_lock<std::mutex>& lock, std::size_t job, std::size_t last_piece, Ready ready) {
  if (threads_.empty()) {
    for (; next_ <= last_piece; ++next_) {
      pack(next_, own_compressors_);
      hold_what_is_kept(next_);
      done_[next_] = true;
    }
  }
  awaited_ = job;
  while (!ready()) {
    if (writer_works_ && take_turn(lock)) continue;
    if (before_waiting_) {
      lock.unlock();
      before_waiting_();
      lock.lock();
      if (ready()) break;
    }
    job_ready_.wait(lock);
  }
  awaited_ = kNoJob;
}

const PackedFile& DeflatePool::wait(std::size_t index) {
  std::unique_lock lock(mutex_);
  await(lock, index, first_piece_[index + 1] - 1, [&] { return job_done(index); });
  if (!assembled_[index]) {
    try {
      assemble(index);
    } catch (const std::bad_alloc&) {
      results_[index] = PackedFile{};
      results_[index].error_number = ENOMEM;
    }
    assembled_[index] = true;
  }
  return results_[index];
}

void DeflatePool::release(std::size_t index) {
  std::lock_guard lock(mutex_);
  std::vector<unsigned char>().swap(results_[index].bytes);
  for (std::size_t p = first_piece_[index]; p < first_piece_[index + 1]; ++p) {
    in_use_ -= held_[p];
    held_[p] = 0;
  }
  changed_.notify_all();
}

const PackedFile& DeflatePool::wait_piece(std::size_t index, std::size_t piece) {
  const std::size_t wanted = first_piece_[index] + piece;
  std::unique_lock lock(mutex_);
  await(lock, index, wanted, [&] { return done_[wanted]; });
  return packed_pieces_[wanted];
}

void DeflatePool::release_piece(std::size_t index, std::size_t piece) {
  const std::size_t released = first_piece_[index] + piece;
  std::lock_guard lock(mutex_);
  std::vector<unsigned char>().swap(packed_pieces_[released].bytes);
  in_use_ -= held_[released];
  held_[released] = 0;
  changed_.notify_all();
}

}  // namespace pkzip
