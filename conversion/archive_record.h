// What the run writes down of each archive once its outcome is final: a
// kept archive joins the list the run ends with (record/kept_archives.h),
// and every outcome gets its line in the log, when there is one
// (outcome_log.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "record/session_state.h"

namespace vornale {

// The archive as it is before its script: its host path and size.
struct ArchiveBefore {
  std::string host_path;
  std::int64_t size = -1;  // -1: not a file that can be looked at
};
ArchiveBefore archive_before(platform::Platform& platform, std::string_view archive_path);

// Room in the log for the archive's line, before its script runs; false
// with `reason` when the log has none (the archive is then kept). True when
// there is no log.
bool log_has_room(SessionState& state, const ArchiveBefore& archive, std::string& reason);

// The archive's final outcome: `reason` says why it was kept.
void note_converted(SessionState& state, platform::Platform& platform, std::string_view archive_path,
                    const ArchiveBefore& archive, const std::string& code_page);
void note_kept(SessionState& state, platform::Platform& platform, std::string_view archive_path,
               const ArchiveBefore& archive, const std::string& code_page, const std::string& reason);

}  // namespace vornale
