// Writes the ZIP container with libzip into a temporary file that the caller
// created and holds: a new archive, or the archive being updated, whose other
// entries libzip copies as they are (never recompressed). Files come deflated
// from the DeflatePool and libzip stores that data as it is; a file too big
// to hold in memory comes from a DeflateStream, piece by piece.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/pkzip/deflate_stream.h"
#include "tools/pkzip/memory_budget.h"
#include "tools/progress.h"
#include "tools/pkzip/tree_walk.h"

namespace pkzip {

struct WriteSettings {
  int level = 6;                 // libdeflate level, 1-12; 0 stores every file
  int critical_level = 9;        // at most, for a file that would keep the other cores waiting
  unsigned threads = 1;
  // What the deflating threads may hold in all: their compressors and the
  // pieces in flight (PKZIP.EXE takes a share of the memory it may use).
  MemoryBudget memory_budget = std::uint64_t{256} << 20;
  std::uint64_t stream_above = std::uint64_t{256} << 20;  // bigger files are streamed
  // Streamed files are deflated in pieces of this size. Bigger pieces lose
  // fewer bytes (each starts without the text before it: 1 MiB pieces came
  // out 0.35% bigger than 8 MiB ones, 4 MiB 0.1%), but each thread holds
  // about three pieces besides its 9 MiB compressor.
  std::uint64_t stream_piece = std::uint64_t{1} << 20;
  // How long to wait for another packer writing the same archive.
  std::chrono::milliseconds lock_wait{std::chrono::minutes(10)};
  // When a streamed file's line shows how far it is.
  tools::ProgressSettings progress;
  // Called when the writer is about to wait for the deflating threads.
  std::function<void()> before_waiting;
};

// What the read-back check expects of one entry written now.
struct WrittenEntry {
  std::string name;
  bool is_directory = false;
  bool sizes_known = false;  // size and crc hold (not for links)
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::vector<StreamPiece> pieces;  // a streamed file deflated in pieces, in order
};

struct WriteResult {
  bool ok = false;
  int exit_code = 0;                  // when not ok
  std::string error;                  // one line, when not ok
  std::vector<WrittenEntry> written;  // the entries added now, in order
  std::uint64_t entry_count = 0;      // entries in the archive, kept ones included
  std::uint64_t archive_size = 0;     // bytes written in all
};

// Reports one line per entry as libzip writes it.
using LineSink = std::function<void(const std::string&)>;

// `output`: the temporary file's descriptor, the file still empty; `original`: the archive being
// updated, read, or -1 for a new archive. Neither is closed. On failure the
// temporary file may hold anything; the caller removes it. `progress`, when
// set, is given a big file's line in progress now and then while it is read.
WriteResult write_archive(int output, int original, const std::vector<PackEntry>& entries,
                          const WriteSettings& settings, const LineSink& report,
                          const LineSink& progress = {});

}  // namespace pkzip
