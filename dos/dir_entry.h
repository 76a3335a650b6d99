// One entry of a folder as DIR shows it: its DOS and host names and the
// attributes the view gives it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace dos {

struct DirEntry {
  std::string dos_name;       // "PHOTOS.LZH", "LONGNA~1.LZH", "GAMES"
  std::string host_name;      // the name on the host
  bool is_directory = false;  // never true for a link
  bool is_link = false;
  bool read_only = false;    // no owner write permission
  std::uintmax_t size = 0;   // 0 for a directory
  std::time_t modified = 0;  // host time stamp
};

}  // namespace dos
