#include "conversion/archive_outcome.h"

#include <sys/stat.h>

#include "conversion/conversion_script.h"
#include "run/conversion_record.h"

namespace vornale {
namespace {

// A plain file at the DOS path, as it is on the host (a link is no ZIP).
bool plain_file(platform::Platform& platform, std::string_view dos_path, struct stat* info) {
  const dos::Result<dos::Location> location = platform.view.locate_name(dos_path);
  if (!location.ok() || !location.value.exists || location.value.is_device) return false;
  return ::lstat(location.value.host_path.c_str(), info) == 0 && S_ISREG(info->st_mode);
}

bool archive_still_there(platform::Platform& platform, std::string_view archive_path) {
  const dos::Result<dos::Location> location = platform.view.locate_name(archive_path);
  return !location.ok() || location.value.exists;
}

}  // namespace

ZipStamp zip_stamp(platform::Platform& platform, std::string_view archive_path) {
  struct stat info {};
  ZipStamp stamp;
  if (!plain_file(platform, zip_path_of(archive_path), &info)) return stamp;
  stamp.exists = true;
  stamp.file = dos::identity_of(info);
  return stamp;
}

void begin_conversion(const dos::View& view, std::string_view archive_path, const struct stat* own) {
  run::record_conversion_begun(view, archive_path, own);
}

bool archive_converted(platform::Platform& platform, std::string_view archive_path,
                       int keep_archives, const ZipStamp& before, std::string& why_kept) {
  why_kept.clear();
  const run::ConversionOutcome recorded = run::conversion_outcome();
  if (keep_archives == 0 && recorded.extracted) {
    if (recorded.deleted) return true;
    // Packed, but the delete never ran: its ZIP went away before the test.
    if (recorded.packed && !recorded.refused && !zip_stamp(platform, archive_path).exists) {
      why_kept = "\xFE Archive conserv\x82" "e: " + zip_path_of(archive_path) + " n'est plus l\x85.";
    }
    return false;
  }
  const ZipStamp after = zip_stamp(platform, archive_path);
  if (!after.exists) return false;
  if (keep_archives == 0) return !archive_still_there(platform, archive_path);
  // A ZIP that held every file already is left as it was, and still counts.
  return before != after || (recorded.extracted && recorded.packed);
}

std::string kept_reason(platform::Platform& platform, std::string_view archive_path, int keep_archives) {
  const run::ConversionOutcome recorded = run::conversion_outcome();
  if (!recorded.kept_reason.empty()) return recorded.kept_reason;
  // LHA.EXE of this run names its code page whenever it extracts: without
  // it, the tools were others, which record nothing.
  if (recorded.code_page.empty()) return "its conversion script did not convert it";
  if (!recorded.extracted) return "it was not extracted whole";
  if (!recorded.packed) return "no ZIP holds what was extracted";
  if (keep_archives != 0) return "no new ZIP was made";
  if (!zip_stamp(platform, archive_path).exists) return "its ZIP is no longer in place";
  return "PKZIP.EXE left links or special files out";
}

std::string code_page_taken() { return run::conversion_outcome().code_page; }

}  // namespace vornale
