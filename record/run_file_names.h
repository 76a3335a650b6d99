// The names a run gives its own files in its start folder, for the phases
// that write them, clear them after a run cut short, or must never take
// them for the user's.
#pragma once

#include <string_view>

namespace vornale {

// The run's temporary folder, which each archive is extracted into.
inline constexpr const char* kWorkFolder = "~VRN";
// The record of the run's own ~VRN.
inline constexpr const char* kTemporaryMark = "VORNALE.VRN";
// The marker file the run writes into ~VRN, as its DOS path from the start folder.
inline constexpr const char* kWorkFolderMarker = "~VRN\\VORNALE.";
// The work list and the raw listing it is made from.
inline constexpr const char* kWorkListName = "VORNALE.XQ0";
inline constexpr const char* kRawListingName = "VORNALE.XQ1";
// The start directory as CD writes it, before ~VRN is emptied; it and the
// listings of the levels of ~VRN are VORNALE.K and a number.
inline constexpr const char* kStartRecordName = "VORNALE.K1";
inline constexpr const char* kLevelListingPrefix = "VORNALE.K";
// The conversion script of one archive.
inline constexpr const char* kScriptName = "VRNBATCH.BAT";
// The lock file of a folder on a network file system.
inline constexpr const char* kLockName = "VORNALE.LCK";

// The work files the run writes and deletes by their exact DOS names:
// VORNALE.XQ0, VORNALE.XQ1, VORNALE.VRN and VORNALE.K1 to VORNALE.K99.
inline bool is_work_file_name(std::string_view dos_name) {
  if (dos_name == kWorkListName || dos_name == kRawListingName || dos_name == kTemporaryMark) return true;
  constexpr std::string_view kPrefix = kLevelListingPrefix;
  if (dos_name.substr(0, kPrefix.size()) != kPrefix) return false;
  const std::string_view digits = dos_name.substr(kPrefix.size());
  if (digits.empty() || digits.size() > 2 || digits[0] == '0') return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Every name the run owns in its start folder: the work files, the
// conversion script VRNBATCH.BAT, the temporary folder ~VRN and the lock
// file VORNALE.LCK of a folder on a network file system (never deleted).
inline bool is_run_file_name(std::string_view dos_name) {
  return is_work_file_name(dos_name) || dos_name == kScriptName || dos_name == kWorkFolder ||
         dos_name == kLockName;
}

}  // namespace vornale
