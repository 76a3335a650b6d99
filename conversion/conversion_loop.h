// The conversion loop: every archive of the work list, one after another.
#pragma once

#include <string>

#include "discovery/tried_archives.h"
#include "platform/platform.h"
#include "record/session_state.h"

namespace vornale {

// The opening header, then for each line of the round's work list: ~VRN, progress line,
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
// Each archive whose script did not convert it (archive_outcome.h) counts
// in the answer's not_converted. Each archive's final outcome is written
// down as it comes (archive_record.h): a kept one in state.kept_archives,
// which holds even when a failure ends the loop, and every one in the log.
// The progress line numbers an archive by its place among all the run
// found (archives_before_round before it); the opening header is shown for
// the first round only. Each ZIP archive in place after its script goes
// into `tried`, so that no later round takes it.
//
// A stop signal (platform::RunStopped) ends the loop at once: no later
// archive is begun. An archive whose script it interrupted stays as it is
// and is kept as "interrupted", unless its ZIP was already in place and
// checked: the guarded delete of its script is then made here. What is
// left of the run's files is the caller's to clear.
struct ConversionResult {
  int not_converted = 0;                  // archives of the work list left as they were
  bool temporary_directory_left = false;  // ~VRN could not be removed after an archive
  int stopped_by_signal = 0;              // the stop signal that ended the loop, or 0
  int archives_not_started = 0;           // when stopped: archives never begun
};
ConversionResult convert_archives(SessionState& state, platform::Platform& platform,
                                  TriedArchives& tried);

}  // namespace vornale
