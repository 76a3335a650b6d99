#include "tools/pkzip/deflate_pool.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tools/pkzip/beneath.h"

namespace pkzip {
namespace {

// What a job may hold while it runs: the file and room for its deflate stream.
std::uint64_t bytes_needed(std::uint64_t size) { return 2 * size + 4096; }

// Reads a whole regular file; errno value on failure.
int read_whole(int fd, std::uint64_t size_hint, std::vector<unsigned char>& bytes) {
  bytes.resize(static_cast<std::size_t>(size_hint) + 1);  // one more byte tells a grown file
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return 0;
}

}  // namespace

DeflatePool::DeflatePool(std::vector<FileJob> jobs, int level, unsigned threads,
                         std::uint64_t memory_budget)
    : jobs_(std::move(jobs)),
      results_(jobs_.size()),
      done_(jobs_.size(), false),
      held_(jobs_.size(), 0),
      level_(level),
      budget_(memory_budget) {
  // A thread and its compressor cost more than deflating a few kilobytes:
  // one thread for every 32 KiB of data, up to one per job and per core.
  std::uint64_t total = 0;
  for (const FileJob& job : jobs_) total += job.size_hint;
  const std::size_t count = std::min<std::uint64_t>(
      {std::max<std::uint64_t>(1, total / (32 * 1024)), std::max(1u, threads), jobs_.size()});
  for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
}

DeflatePool::~DeflatePool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void DeflatePool::work() {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level_);
  std::unique_lock lock(mutex_);
  while (!stopping_ && next_ < jobs_.size()) {
    const std::size_t index = next_;
    const std::uint64_t need = bytes_needed(jobs_[index].size_hint);
    // Jobs start strictly in order, so the writer's next job is never
    // starved by later ones holding the budget.
    changed_.wait(lock, [&] {
      return stopping_ || next_ != index || in_use_ == 0 || in_use_ + need <= budget_;
    });
    if (stopping_) break;
    if (next_ != index) continue;
    ++next_;
    in_use_ += need;
    held_[index] = need;
    lock.unlock();
    pack(index, compressor);
    lock.lock();
    done_[index] = true;
    changed_.notify_all();
  }
  lock.unlock();
  libdeflate_free_compressor(compressor);
}

void DeflatePool::pack(std::size_t index, libdeflate_compressor* compressor) {
  PackedFile& out = results_[index];
  if (compressor == nullptr) {
    out.error_number = ENOMEM;
    return;
  }
  // O_NONBLOCK: a fifo swapped in since the walk must not hang the open.
  UniqueFd fd(open_beneath(jobs_[index].root_fd, jobs_[index].host_relative, O_RDONLY | O_NONBLOCK));
  if (!fd.valid()) {
    out.error_number = -fd.get();
    return;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    out.error_number = errno;
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    out.error_number = EINVAL;
    return;
  }
  out.modified = st.st_mtime;
  out.mode = st.st_mode & 07777;
  std::vector<unsigned char> raw;
  if (const int error = read_whole(fd.get(), static_cast<std::uint64_t>(st.st_size), raw)) {
    out.error_number = error;
    return;
  }
  out.size = raw.size();
  out.crc = static_cast<std::uint32_t>(libdeflate_crc32(0, raw.data(), raw.size()));
  if (!raw.empty()) {
    // The stream must come out smaller than the file, else the file is stored.
    std::vector<unsigned char> packed(raw.size() - 1);
    const std::size_t length = packed.empty() ? 0
        : libdeflate_deflate_compress(compressor, raw.data(), raw.size(), packed.data(), packed.size());
    if (length > 0) {
      packed.resize(length);
      packed.shrink_to_fit();
      out.bytes = std::move(packed);
      out.deflated = true;
      return;
    }
  }
  out.bytes = std::move(raw);
}

const PackedFile& DeflatePool::wait(std::size_t index) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return done_[index]; });
  return results_[index];
}

void DeflatePool::release(std::size_t index) {
  std::lock_guard lock(mutex_);
  std::vector<unsigned char>().swap(results_[index].bytes);
  in_use_ -= held_[index];
  held_[index] = 0;
  changed_.notify_all();
}

}  // namespace pkzip
