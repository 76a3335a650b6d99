// Each program's part in recording a conversion of the run (the records of
// conversion_state.h), and the delete that checks them. Outside a run
// nothing is recorded and no delete is checked.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/delete_guard.h"
#include "dos/view.h"

namespace run {

// The program, before it runs an archive's conversion script: the path and
// where `view` finds it.
// `own`: the name's own file as the caller has just looked at it, if it has.
void record_conversion_begun(const dos::View& view, std::string_view archive_path,
                             const struct stat* own = nullptr);
// LHA.EXE, once an archive is extracted whole: the name's own file, what
// was read, and the destination folder.
void record_archive_extracted(const struct stat& entry, const struct stat& contents,
                              const dos::FolderIdentity& destination);
// PKZIP.EXE, once its ZIP is in place: the ZIP and the folders it packed.
void record_zip_packed(const std::filesystem::path& zip_host_path, const struct stat& zip,
                       const std::vector<dos::FolderIdentity>& folders);

// A tool that keeps the archive of the conversion under way: why, in its
// own words (UTF-8), for the run's list of kept archives and its log. The
// first reason of a conversion counts.
void record_kept_reason(std::string_view reason);
// LHA.EXE: the code page it read the archive's names in ("437", "932", ...).
void record_code_page(std::string_view code_page);

// The program, once it has made its work folder for the next archive: that
// folder, which LHA.EXE then writes into under final names.
void record_work_folder(const dos::FolderIdentity& folder);
// LHA.EXE: the work folder the run made last, as the journal says; none
// outside a run or before the run made one.
std::optional<dos::FolderIdentity> recorded_work_folder();

// DEL: true when `target` is the archive of the conversion under way, not
// deleted yet, however it is spelt: the same text, the same name in the
// same host folder as when the conversion began, or the same file (the
// name's own, a link itself) as then or as extracted.
bool is_archive_of_conversion(const dos::View& view, std::string_view target);
// Deletes it only when its ZIP is in place and it is still the file that
// was extracted into the folder that ZIP packed. "" when deleted, else the
// line that says why it is kept.
std::string delete_converted_archive(const dos::View& view, std::string_view target);

// The guard the interpreter's DEL asks: the two above.
dos::DeleteGuard& conversion_delete_guard();

// What the journal says of the conversion begun last.
struct ConversionOutcome {
  bool extracted = false;  // LHA.EXE of this run extracted it whole
  bool packed = false;     // and a ZIP of its contents was put in place
  bool deleted = false;
  bool refused = false;    // the delete found it was not the file extracted
  std::string kept_reason;  // why a program kept it; "" when none said
  std::string code_page;    // the code page LHA.EXE took; "" when it said none
};
ConversionOutcome conversion_outcome();

}  // namespace run
