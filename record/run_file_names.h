// The names a run gives its own files in its start folder, for the phases
// that write them, clear them after a run cut short, or must never take
// them for the user's.
#pragma once

#include <string_view>

namespace vornale {

// The record of the run's own ~VRN.
inline constexpr const char* kTemporaryMark = "VORNALE.VRN";

// The work files the run writes and deletes by their exact DOS names:
// VORNALE.XQ0, VORNALE.XQ1, VORNALE.VRN and VORNALE.K1 to VORNALE.K99.
inline bool is_work_file_name(std::string_view dos_name) {
  if (dos_name == "VORNALE.XQ0" || dos_name == "VORNALE.XQ1" || dos_name == kTemporaryMark) return true;
  if (dos_name.substr(0, 9) != "VORNALE.K") return false;
  const std::string_view digits = dos_name.substr(9);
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
  return is_work_file_name(dos_name) || dos_name == "VRNBATCH.BAT" || dos_name == "~VRN" ||
         dos_name == "VORNALE.LCK";
}

}  // namespace vornale
