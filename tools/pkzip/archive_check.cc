#include "tools/pkzip/archive_check.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>

#include "dos/full_io.h"
#include "tools/interruption.h"
#include "tools/pkzip/zip_names.h"
#include "tools/printable_name.h"
#include "tools/thread.h"

namespace pkzip {
namespace {

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchiveHandle = std::unique_ptr<zip_t, ZipCloser>;

// The archive as the check reads it: its file, and its bytes when it was
// small enough to read whole.
struct ReadBack {
  const std::filesystem::path& path;
  std::vector<unsigned char> bytes;
  bool in_memory = false;
};

// Read from its file, libzip seeks and stats the file again for every entry;
// a small archive is read whole once instead, and checked in memory. Any
// failure here leaves the check to the file, which reports it.
void read_whole(ReadBack& back, std::uint64_t limit, int given_fd) {
  const int fd = given_fd >= 0 ? given_fd : ::open(back.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= limit) {
    try {
      back.bytes.resize(static_cast<std::size_t>(st.st_size));
      const ssize_t filled = dos::read_full_at(fd, back.bytes.data(), back.bytes.size(), 0);
      back.in_memory = filled == static_cast<ssize_t>(back.bytes.size());
    } catch (const std::bad_alloc&) {
    }
  }
  if (fd != given_fd) ::close(fd);
  if (!back.in_memory) std::vector<unsigned char>().swap(back.bytes);
}

zip_t* open_in_memory(const ReadBack& back, int flags, zip_error_t* error) {
  zip_source_t* source = zip_source_buffer_create(back.bytes.data(), back.bytes.size(), 0, error);
  if (source == nullptr) return nullptr;
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | flags, error);
  if (archive == nullptr) zip_source_free(source);
  return archive;
}

ArchiveHandle open_for_check(const ReadBack& back, int flags, std::string& problem) {
  zip_error_t error;
  zip_error_init(&error);
  zip_t* archive = nullptr;
  if (back.in_memory) {
    archive = open_in_memory(back, flags, &error);
  } else {
    int code = 0;
    archive = zip_open(back.path.c_str(), ZIP_RDONLY | flags, &code);
    if (archive == nullptr) zip_error_set(&error, code, 0);
  }
  if (archive == nullptr) problem = std::string("the archive cannot be read back: ") + zip_error_strerror(&error);
  zip_error_fini(&error);
  return ArchiveHandle(archive);
}

// Entries up to this size are read raw and inflated in memory by libdeflate;
// bigger ones are streamed through libzip, so memory stays bounded.
constexpr std::uint64_t kWholeEntryLimit = std::uint64_t{4} << 20;
// What one thread reading back whole entries holds at most: an entry's
// data, deflated and inflated.
constexpr std::uint64_t kCheckThreadMemory = 2 * kWholeEntryLimit + (std::uint64_t{1} << 20);

// One thread's tools: its read buffers and a decompressor.
struct CheckScratch {
  std::vector<unsigned char> packed;
  std::vector<unsigned char> plain;
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  CheckScratch() = default;
  CheckScratch(const CheckScratch&) = delete;
  CheckScratch& operator=(const CheckScratch&) = delete;
  ~CheckScratch() { libdeflate_free_decompressor(inflater); }
};

// Reads exactly `size` bytes from an opened entry; false on error or a size mismatch.
bool read_exactly(zip_file_t* file, unsigned char* data, std::uint64_t size) {
  std::uint64_t total = 0;
  while (total < size) {
    const zip_int64_t got = zip_fread(file, data + total, size - total);
    if (got <= 0) return false;
    total += static_cast<std::uint64_t>(got);
  }
  unsigned char extra;
  return zip_fread(file, &extra, 1) == 0;
}

// The raw data of a small entry inflated in one call; "" when the stream
// ends exactly at the end of the data, with the size and CRC of the directory.
std::string check_whole(zip_t* archive, zip_uint64_t index, const zip_stat_t& st, const std::string& name,
                        CheckScratch& scratch) {
  zip_file_t* file = zip_fopen_index(archive, index, ZIP_FL_COMPRESSED);
  if (file == nullptr) return name + ": " + zip_strerror(archive);
  scratch.packed.resize(std::max<std::uint64_t>(1, st.comp_size));
  const bool read = read_exactly(file, scratch.packed.data(), st.comp_size);
  std::string problem = read ? "" : name + ": " + zip_file_strerror(file);
  zip_fclose(file);
  if (!problem.empty()) return problem;
  const unsigned char* plain = scratch.packed.data();
  std::uint64_t plain_size = st.comp_size;
  if (st.comp_method == ZIP_CM_DEFLATE) {
    if (scratch.inflater == nullptr) return name + ": out of memory";
    scratch.plain.resize(std::max<std::uint64_t>(1, st.size));
    std::size_t used_in = 0;
    std::size_t used_out = 0;
    if (libdeflate_deflate_decompress_ex(scratch.inflater, scratch.packed.data(), st.comp_size,
                                         scratch.plain.data(), st.size, &used_in, &used_out) !=
            LIBDEFLATE_SUCCESS ||
        used_in != st.comp_size) {
      return name + ": the deflated data is damaged";
    }
    plain = scratch.plain.data();
    plain_size = used_out;
  }
  if (plain_size != st.size || libdeflate_crc32(0, plain, plain_size) != st.crc) {
    return name + ": size or CRC does not match";
  }
  return "";
}

// Inflates one entry in full through libzip, a buffer at a time.
std::string check_streamed(zip_t* archive, zip_uint64_t index, const zip_stat_t& st, const std::string& name,
                           CheckScratch& scratch) {
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (file == nullptr) return name + ": " + zip_strerror(archive);
  scratch.plain.resize(std::size_t{1} << 18);
  std::uint64_t total = 0;
  std::uint32_t crc = 0;
  std::string problem;
  while (true) {
    const zip_int64_t got = zip_fread(file, scratch.plain.data(), scratch.plain.size());
    if (got < 0) {
      problem = name + ": " + zip_file_strerror(file);
      break;
    }
    if (got == 0) break;
    crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, scratch.plain.data(), static_cast<std::size_t>(got)));
    total += static_cast<std::uint64_t>(got);
  }
  zip_fclose(file);
  if (!problem.empty()) return problem;
  if (total != st.size || crc != st.crc) return name + ": size or CRC does not match";
  return "";
}

// A file deflated in pieces is read back on `threads` threads: its pieces
// are read in turn, a batch at a time, and inflated side by side, each alone
// (a piece but the last ends on a byte with a block that is not the last,
// so an empty last block is put after it); the CRC runs over them in order.
std::string check_in_pieces(zip_t* archive, zip_uint64_t index, const std::vector<StreamPiece>& pieces,
                            unsigned threads, std::uint64_t memory_budget) {
  zip_stat_t st;
  if (zip_stat_index(archive, index, 0, &st) != 0) return "entry " + std::to_string(index) + " cannot be read";
  const std::string name = tools::printable_host_name(st.name != nullptr ? st.name : "");
  if (st.comp_method != ZIP_CM_DEFLATE) return name + ": not deflated as it was written";
  zip_file_t* file = zip_fopen_index(archive, index, ZIP_FL_COMPRESSED);
  if (file == nullptr) return name + ": " + zip_strerror(archive);
  constexpr unsigned char kLastEmptyBlock[] = {0x03, 0x00};
  // A batch holds each piece and its data inflated: no more than half the
  // budget (the pieces are read back at a few hundred MB a second, so a
  // smaller batch costs little).
  std::uint64_t largest = 1;
  for (const StreamPiece& piece : pieces) largest = std::max(largest, piece.packed + piece.size);
  const std::size_t batch = static_cast<std::size_t>(
      std::clamp<std::uint64_t>(memory_budget / 2 / largest, 1, std::max(1u, threads)));
  std::vector<CheckScratch> scratch(batch);
  std::vector<std::string> results(batch);
  std::uint64_t size = 0;
  std::uint64_t packed = 0;
  std::uint32_t crc = 0;
  std::string problem;
  for (std::size_t first = 0; first < pieces.size() && problem.empty(); first += batch) {
    const std::size_t count = std::min(batch, pieces.size() - first);
    for (std::size_t k = 0; k < count && problem.empty(); ++k) {
      const StreamPiece& piece = pieces[first + k];
      std::vector<unsigned char>& in = scratch[k].packed;
      in.resize(piece.packed + sizeof kLastEmptyBlock);
      std::uint64_t got = 0;
      while (got < piece.packed) {
        const zip_int64_t n = zip_fread(file, in.data() + got, piece.packed - got);
        if (n <= 0) break;
        got += static_cast<std::uint64_t>(n);
      }
      if (got != piece.packed) problem = name + ": the deflated data ends early";
      const bool last = first + k + 1 == pieces.size();
      if (last) in.resize(piece.packed);
      else std::copy(std::begin(kLastEmptyBlock), std::end(kLastEmptyBlock), in.begin() + piece.packed);
    }
    if (!problem.empty()) break;
    auto inflate = [&](std::size_t k) {
      const StreamPiece& piece = pieces[first + k];
      CheckScratch& tools = scratch[k];
      results[k].clear();
      try {
        tools.plain.resize(std::max<std::uint64_t>(1, piece.size));
      } catch (const std::bad_alloc&) {
        results[k] = name + ": out of memory";
        return;
      }
      std::size_t used_in = 0;
      std::size_t used_out = 0;
      if (tools.inflater == nullptr ||
          libdeflate_deflate_decompress_ex(tools.inflater, tools.packed.data(), tools.packed.size(),
                                           tools.plain.data(), piece.size, &used_in, &used_out) !=
              LIBDEFLATE_SUCCESS ||
          used_in != tools.packed.size() || used_out != piece.size) {
        results[k] = name + ": the deflated data is damaged";
      }
    };
    std::vector<tools::Thread> helpers;
    try {
      for (std::size_t k = 1; k < count; ++k) helpers.emplace_back(inflate, k);
    } catch (const std::exception&) {
    }
    inflate(0);
    for (std::size_t k = helpers.size() + 1; k < count; ++k) inflate(k);  // those no thread took
    for (tools::Thread& helper : helpers) helper.join();
    for (std::size_t k = 0; k < count && problem.empty(); ++k) {
      const StreamPiece& piece = pieces[first + k];
      problem = results[k];
      crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, scratch[k].plain.data(), piece.size));
      size += piece.size;
      packed += piece.packed;
    }
  }
  unsigned char extra;
  if (problem.empty() && zip_fread(file, &extra, 1) != 0) problem = name + ": more deflated data than was written";
  zip_fclose(file);
  if (problem.empty() && tools::termination_requested()) problem = "interrupted";
  if (problem.empty() && (size != st.size || packed != st.comp_size || crc != st.crc)) {
    problem = name + ": size or CRC does not match";
  }
  return problem;
}

// Inflates one entry in full; "" when its size and CRC match its directory entry.
std::string check_entry(zip_t* archive, zip_uint64_t index, CheckScratch& scratch) {
  zip_stat_t st;
  if (zip_stat_index(archive, index, 0, &st) != 0) return "entry " + std::to_string(index) + " cannot be read";
  const std::string name = tools::printable_host_name(st.name != nullptr ? st.name : "");
  const bool whole = (st.comp_method == ZIP_CM_DEFLATE || st.comp_method == ZIP_CM_STORE) &&
                     st.size <= kWholeEntryLimit && st.comp_size <= kWholeEntryLimit;
  return whole ? check_whole(archive, index, st, name, scratch) : check_streamed(archive, index, st, name, scratch);
}

// Too little memory to read an entry back fails the check, on any thread.
std::string checked_entry(zip_t* archive, zip_uint64_t index, CheckScratch& scratch) {
  try {
    return check_entry(archive, index, scratch);
  } catch (const std::bad_alloc&) {
    return "entry " + std::to_string(index) + ": out of memory";
  }
}

}  // namespace

std::string check_archive(const std::filesystem::path& path, const std::vector<WrittenEntry>& written,
                          std::uint64_t entry_count, unsigned threads, std::uint64_t read_whole_up_to,
                          const MemoryBudget& memory_budget, int fd) {
  std::string problem;
  ReadBack back{path, {}, false};
  read_whole(back, read_whole_up_to, fd);
  ArchiveHandle archive = open_for_check(back, ZIP_CHECKCONS, problem);
  if (!archive) return problem;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0 || static_cast<std::uint64_t>(count) != entry_count) {
    return "the archive read back holds " + std::to_string(count) + " entries, not " + std::to_string(entry_count);
  }
  const std::unordered_map<std::string, zip_uint64_t> names = entries_by_raw_name(archive.get());
  std::unordered_set<zip_uint64_t> checked;  // the files read back in pieces
  for (const WrittenEntry& entry : written) {
    zip_stat_t st;
    const auto found = names.find(entry.name);
    if (found == names.end() || zip_stat_index(archive.get(), found->second, 0, &st) != 0) {
      return tools::printable_host_name(entry.name) + " is missing from the archive read back";
    }
    if (entry.sizes_known && (st.size != entry.size || st.crc != entry.crc)) {
      return tools::printable_host_name(entry.name) + ": size or CRC differs from the file packed";
    }
    if (entry.pieces.size() > 1) {
      try {
        problem = check_in_pieces(archive.get(), found->second, entry.pieces, threads, memory_budget.bytes());
      } catch (const std::bad_alloc&) {
        problem = tools::printable_host_name(entry.name) + ": out of memory";
      }
      if (!problem.empty()) return problem;
      checked.insert(found->second);
    }
  }

  // Every entry inflated, the work shared between threads, each with its own
  // handle (this thread keeps the one opened above).
  std::atomic<zip_uint64_t> next{0};
  std::mutex mutex;
  auto work = [&](zip_t* handle) {
    std::string local_problem;
    ArchiveHandle own;
    if (handle == nullptr) {
      own = open_for_check(back, 0, local_problem);
      handle = own.get();
    }
    CheckScratch scratch;
    while (handle != nullptr && local_problem.empty()) {
      const zip_uint64_t index = next++;
      if (index >= static_cast<zip_uint64_t>(count)) break;
      if (checked.count(index) != 0) continue;
      local_problem = tools::termination_requested() ? "interrupted" : checked_entry(handle, index, scratch);
    }
    if (!local_problem.empty()) {
      std::lock_guard lock(mutex);
      if (problem.empty()) problem = local_problem;
      next = static_cast<zip_uint64_t>(count);
    }
  };
  // Inflating runs at hundreds of megabytes a second: one thread for every 4 MiB.
  std::uint64_t total = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    if (checked.count(i) == 0 && zip_stat_index(archive.get(), i, 0, &st) == 0) total += st.size;
  }
  auto workers = static_cast<unsigned>(std::min<std::uint64_t>(
      {std::max<std::uint64_t>(1, total >> 22), std::max(1u, threads), static_cast<std::uint64_t>(count)}));
  if (workers > 1) {
    workers = static_cast<unsigned>(
        std::min<std::uint64_t>(workers, std::max<std::uint64_t>(1, memory_budget.bytes() / kCheckThreadMemory)));
  }
  std::vector<tools::Thread> pool;
  try {
    pool.reserve(workers);
    for (unsigned i = 1; i < workers; ++i) pool.emplace_back(work, nullptr);
  } catch (const std::exception&) {
    // No more threads to be had: the ones started (and this one) do it all.
  }
  work(archive.get());
  for (tools::Thread& thread : pool) thread.join();
  return problem;
}

}  // namespace pkzip
