#include "conversion/outcome_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "conversion/host_text.h"
#include "dos/code_page.h"

namespace vornale {
namespace {

std::string iso_time(std::time_t time) {
  struct tm parts {};
  ::gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string number_or_null(std::int64_t value) { return value < 0 ? "null" : std::to_string(value); }

// "name":"path", and "name_bytes" beside it when the path is not UTF-8.
std::string path_fields(const char* name, const std::string& path) {
  if (path.empty()) return std::string("\"") + name + "\":null";
  std::string fields = std::string("\"") + name + "\":" + json_text(path);
  if (!dos::is_valid_utf8(path)) fields += std::string(",\"") + name + "_bytes\":" + json_bytes(path);
  return fields;
}

}  // namespace

std::string log_line(const LogEntry& entry) {
  std::string line = "{\"time\":\"" + iso_time(entry.time) + "\",\"result\":\"" +
                     (entry.converted ? "converted" : "kept") + "\",";
  line += path_fields("lzh", entry.lzh_path) + ",\"lzh_size\":" + number_or_null(entry.lzh_size) + ",";
  line += path_fields("zip", entry.zip_path) + ",\"zip_size\":" + number_or_null(entry.zip_size) + ",";
  line += "\"code_page\":" + (entry.code_page.empty() ? std::string("null") : json_text(entry.code_page));
  if (!entry.converted) line += ",\"reason\":" + json_text(entry.reason);
  return line + "}\n";
}

int open_log(const std::string& path, std::string& problem) {
  // Without O_NONBLOCK a named pipe nobody reads would hold the run here.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    problem = "cannot open the log " + path + " for appending: " + std::strerror(errno);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool reserve_log_room(int fd, std::size_t bytes, int& error) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return true;
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, info.st_size, static_cast<off_t>(bytes)) == 0) return true;
  error = errno;
  // Only a file system without room says no; one that cannot reserve (an
  // append-only file, a file system without fallocate) leaves it to the write.
  return error != ENOSPC && error != EDQUOT && error != EFBIG && error != EIO;
}

std::size_t room_for_line(std::string_view lzh_path) {
  // The paths twice over (LZH and ZIP), six bytes a byte at most when not
  // UTF-8, and room for the lines of other runs written meanwhile.
  constexpr std::size_t kAround = 64 * 1024;
  return kAround + 24 * lzh_path.size();
}

bool append_log_line(int fd, std::string_view line, int& error) {
  for (;;) {
    const ssize_t written = ::write(fd, line.data(), line.size());
    // Interrupted before a byte was written: the line is still whole to write.
    if (written < 0 && errno == EINTR) continue;
    if (written == static_cast<ssize_t>(line.size())) return true;
    error = written < 0 ? errno : 0;
    return false;
  }
}

}  // namespace vornale
