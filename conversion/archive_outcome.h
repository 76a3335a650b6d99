// Whether the conversion script converted its archive, for the exit code of
// the run; no command's result is read.
//
// Within a run the programs record each step in the run's journal: without
// /N the archive is converted when its delete found it was the file that
// was extracted, with its ZIP in place, and removed it. Tools that record
// nothing (not the bundled ones) are judged from what they left on disk:
//
// Without /N the script deletes the archive only when both tools exited
// with 0 and the ZIP exists, so the archive is converted when it is gone and
// its ZIP is there. With /N nothing is deleted and the packer's result is
// not tested; the script's failure path (the extractor failed) leaves the
// ZIP as it was, while the packer replaces it whole on success. So the
// archive is converted when a ZIP is there that is not the file that was
// there before the script ran.
#pragma once

#include <string>
#include <string_view>

#include "dos/view.h"
#include "platform/platform.h"

namespace vornale {

// The identity and time stamp of the archive's ZIP, taken before its script.
struct ZipStamp {
  bool exists = false;
  dos::FileIdentity file;
  bool operator==(const ZipStamp&) const = default;
};

ZipStamp zip_stamp(platform::Platform& platform, std::string_view archive_path);

// Tells the run's programs that the script of `archive_path` runs next, and
// which file `view` finds under it.
// `own`: the name's own file as the caller has just looked at it, if it has.
void begin_conversion(const dos::View& view, std::string_view archive_path, const struct stat* own = nullptr);

// Looks only: a path that cannot be resolved counts as not converted, and
// nothing here ends the run. `why_kept` gets a line for the screen when the
// archive is kept and no program said why.
bool archive_converted(platform::Platform& platform, std::string_view archive_path,
                       int keep_archives, const ZipStamp& before, std::string& why_kept);

// Why an archive that was not converted was kept, for the run's list of
// kept archives and its log: the reason a program of the run recorded, else
// what the journal and the disk tell.
std::string kept_reason(platform::Platform& platform, std::string_view archive_path, int keep_archives);

// The code page LHA.EXE read the archive's names in; "" when it said none.
std::string code_page_taken();

}  // namespace vornale
