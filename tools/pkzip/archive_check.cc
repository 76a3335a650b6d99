#include "tools/pkzip/archive_check.h"

#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "tools/interruption.h"
#include "tools/pkzip/zip_names.h"
#include "tools/printable_name.h"

namespace pkzip {
namespace {

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchiveHandle = std::unique_ptr<zip_t, ZipCloser>;

ArchiveHandle open_for_check(const std::filesystem::path& path, int flags, std::string& problem) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | flags, &error);
  if (archive == nullptr) {
    zip_error_t reason;
    zip_error_init_with_code(&reason, error);
    problem = std::string("the archive cannot be read back: ") + zip_error_strerror(&reason);
    zip_error_fini(&reason);
  }
  return ArchiveHandle(archive);
}

// Inflates one entry in full; "" when its size and CRC match its directory entry.
std::string check_entry(zip_t* archive, zip_uint64_t index, std::vector<unsigned char>& buffer) {
  zip_stat_t st;
  if (zip_stat_index(archive, index, 0, &st) != 0) return "entry " + std::to_string(index) + " cannot be read";
  const std::string name = tools::printable_name(st.name != nullptr ? st.name : "");
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (file == nullptr) return name + ": " + zip_strerror(archive);
  std::uint64_t total = 0;
  std::uint32_t crc = 0;
  std::string problem;
  while (true) {
    const zip_int64_t got = zip_fread(file, buffer.data(), buffer.size());
    if (got < 0) {
      problem = name + ": " + zip_file_strerror(file);
      break;
    }
    if (got == 0) break;
    crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, buffer.data(), static_cast<std::size_t>(got)));
    total += static_cast<std::uint64_t>(got);
  }
  zip_fclose(file);
  if (!problem.empty()) return problem;
  if (total != st.size || crc != st.crc) return name + ": size or CRC does not match";
  return "";
}

}  // namespace

std::string check_archive(const std::filesystem::path& path, const std::vector<WrittenEntry>& written,
                          std::uint64_t entry_count, unsigned threads) {
  std::string problem;
  ArchiveHandle archive = open_for_check(path, ZIP_CHECKCONS, problem);
  if (!archive) return problem;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0 || static_cast<std::uint64_t>(count) != entry_count) {
    return "the archive read back holds " + std::to_string(count) + " entries, not " + std::to_string(entry_count);
  }
  const std::unordered_map<std::string, zip_uint64_t> names = entries_by_raw_name(archive.get());
  for (const WrittenEntry& entry : written) {
    zip_stat_t st;
    const auto found = names.find(entry.name);
    if (found == names.end() || zip_stat_index(archive.get(), found->second, 0, &st) != 0) {
      return tools::printable_name(entry.name) + " is missing from the archive read back";
    }
    if (entry.sizes_known && (st.size != entry.size || st.crc != entry.crc)) {
      return tools::printable_name(entry.name) + ": size or CRC differs from the file packed";
    }
  }

  // Every entry inflated, the work shared between threads, each with its own handle.
  std::atomic<zip_uint64_t> next{0};
  std::mutex mutex;
  auto work = [&] {
    std::string local_problem;
    ArchiveHandle own = open_for_check(path, 0, local_problem);
    std::vector<unsigned char> buffer(std::size_t{1} << 18);
    while (own && local_problem.empty()) {
      const zip_uint64_t index = next++;
      if (index >= static_cast<zip_uint64_t>(count)) break;
      local_problem = tools::termination_requested() ? "interrupted" : check_entry(own.get(), index, buffer);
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
    if (zip_stat_index(archive.get(), i, 0, &st) == 0) total += st.size;
  }
  const auto workers = static_cast<unsigned>(std::min<std::uint64_t>(
      {std::max<std::uint64_t>(1, total >> 22), std::max(1u, threads), static_cast<std::uint64_t>(count)}));
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < workers; ++i) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
  return problem;
}

}  // namespace pkzip
