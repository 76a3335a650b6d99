// Reads and deflates the files to pack on every core, ahead of the archive
// writer, which takes them in order. Files are handled in the order given and
// only while the bytes held stay under a memory budget (the oldest job may
// always start), so a tree of any size goes through in bounded memory.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct libdeflate_compressor;

namespace pkzip {

struct FileJob {
  int root_fd = -1;           // the folder the path starts from; stays open
  std::string host_relative;  // below the root, "/" separated
  std::uint64_t size_hint = 0;
};

struct PackedFile {
  std::vector<unsigned char> bytes;  // the deflate stream, or the file itself when stored
  std::uint64_t size = 0;            // bytes read from the file
  std::uint32_t crc = 0;             // CRC-32 of those bytes
  bool deflated = false;             // false: deflate did not shrink it, stored
  std::time_t modified = 0;
  mode_t mode = 0;
  int error_number = 0;              // reading failed (errno); nothing else is valid
};

class DeflatePool {
 public:
  // `level` is libdeflate's (1-12).
  DeflatePool(std::vector<FileJob> jobs, int level, unsigned threads,
              std::uint64_t memory_budget);
  ~DeflatePool();
  DeflatePool(const DeflatePool&) = delete;
  DeflatePool& operator=(const DeflatePool&) = delete;

  // Waits until job `index` is done.
  const PackedFile& wait(std::size_t index);
  // Frees the bytes of job `index` once the writer has copied them.
  void release(std::size_t index);

 private:
  void work();
  void pack(std::size_t index, libdeflate_compressor* compressor);

  std::vector<FileJob> jobs_;
  std::vector<PackedFile> results_;
  std::vector<bool> done_;
  std::vector<std::uint64_t> held_;  // budget each job holds
  int level_;
  std::uint64_t budget_;
  std::uint64_t in_use_ = 0;
  std::size_t next_ = 0;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> threads_;
};

}  // namespace pkzip
