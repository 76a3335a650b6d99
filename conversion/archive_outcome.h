// Whether the conversion script converted its archive, told from what it
// left on disk, for the exit code of the run; no command's result is read.
//
// Without /N the script deletes the archive only when both tools exited
// with 0 and the ZIP exists, so the archive is converted when it is gone and
// its ZIP is there. With /N nothing is deleted and the packer's result is
// not tested; the script's failure path (the extractor failed) leaves the
// ZIP as it was, while the packer replaces it whole on success. So the
// archive is converted when a ZIP is there that is not the file that was
// there before the script ran.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string_view>

#include "platform/platform.h"

namespace vornale {

// The identity and time stamp of the archive's ZIP, taken before its script.
struct ZipStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  off_t size = 0;
};

ZipStamp zip_stamp(platform::Platform& platform, std::string_view archive_path);

// Looks only: a path that cannot be resolved counts as not converted, and
// nothing here ends the run.
bool archive_converted(platform::Platform& platform, std::string_view archive_path,
                       int keep_archives, const ZipStamp& before);

}  // namespace vornale
