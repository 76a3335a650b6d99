// The conversion loop: every archive of the work list, one after another.
#pragma once

#include "platform/platform.h"
#include "record/session_state.h"

namespace vornale {

// The opening header, then for each work-list line: ~VRN, progress line,
// script, its run, the removal of the temporary tree.
//
// A line whose file name holds no full stop names no archive (a folder or a
// message of a recursive listing): one line says it is skipped, nothing is
// made for it, and it still counts as a place in the list. A ~VRN already
// there when an archive begins is emptied first by the same confirmed walk;
// one that is a file or a link ends the run with "Path not found" before
// anything is extracted. A start directory too deep for the level listings'
// command lines ("DIR >" + it + "\VORNALE.K99" over 124 characters) ends the
// run with "Illegal function call" before the first archive.
//
// Each archive whose script did not convert it (archive_outcome.h), and
// the rest of a work list longer than the loop takes, count in the answer's
// not_converted. Each archive's final outcome is written down as it comes
// (archive_record.h): a kept one in state.kept_archives, which holds even
// when a failure ends the loop, and every one in the log.
struct ConversionResult {
  int not_converted = 0;                  // archives of the work list left as they were
  bool temporary_directory_left = false;  // ~VRN could not be removed after an archive
};
ConversionResult convert_archives(SessionState& state, platform::Platform& platform);

}  // namespace vornale
