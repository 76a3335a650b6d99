// The log of outcomes (--log FILE, VORNALE_LOG=FILE): one JSON line per
// archive once its outcome is final, for runs nobody watches.
//
// {"time":"2027-01-05T02:41:02Z","result":"converted","lzh":"/srv/a.lzh",
//  "lzh_size":1234,"zip":"/srv/a.zip","zip_size":1100,"code_page":"437"}
// A kept archive has "result":"kept" and a "reason"; a ZIP that is not
// there, or a size or code page not known, is null. A host path that is not
// valid UTF-8 is shown with U+FFFD in "lzh" (or "zip"), and given exactly in
// "lzh_bytes" ("zip_bytes"): each character of it is one byte, U+0000 to
// U+00FF.
//
// Each line is one write(2) on a descriptor opened with O_APPEND, so that
// runs sharing a log on one machine never cut each other's lines. The room
// for a line is reserved (fallocate, beyond the end) before an archive's
// script runs: a file system that has no room left keeps the archive rather
// than convert it without its line. The line itself is written only once
// the outcome is final, so that no line tells of a conversion that did not
// happen.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace vornale {

struct LogEntry {
  std::time_t time = 0;
  bool converted = false;
  std::string lzh_path;         // host path
  std::int64_t lzh_size = -1;   // -1: not known
  std::string zip_path;         // "": no ZIP there
  std::int64_t zip_size = -1;
  std::string code_page;        // "": not known
  std::string reason;           // why it was kept
};

// The entry's line, ending in a newline.
std::string log_line(const LogEntry& entry);

// The log opened for appending, created when missing (never truncated), its
// descriptor closed on exec; -1 with `problem` saying why.
int open_log(const std::string& path, std::string& problem);

// Room for `bytes` more in the log; false with `error` when its file system
// has none. A log that cannot reserve (not a plain file, an append-only
// one, a file system without fallocate) is left to the write.
bool reserve_log_room(int fd, std::size_t bytes, int& error);

// The room a line for an archive of that host path may need.
std::size_t room_for_line(std::string_view lzh_path);

// One write of the whole line; false with `error` (0 for a short write).
bool append_log_line(int fd, std::string_view line, int& error);

}  // namespace vornale
