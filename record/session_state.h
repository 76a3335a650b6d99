// SessionState: the one record of session-wide values, alive for the whole
// run. Every field starts at zero, false or empty; texts hold CP437 bytes.
#pragma once

#include <string>
#include <vector>

#include "record/kept_archives.h"

namespace vornale {

// A file spec listed on its own: one of several, or one typed as a host path.
struct ListedSpec {
  std::string shown;             // as typed, in CP437 capitals: what the screen names
  std::string file_spec;         // handed to DIR, "/B" appended with "/S"
  std::string directory_prefix;  // file_spec up to its last "\"
  bool recursive_search = false; // file_spec holds "/S"
  bool names_nothing = false;    // a host path that matches nothing: not listed
  std::string entry;             // a host file named exactly: its work-list line, not listed
};

struct SessionState {
  int help_requested = 0;          // 1: no file spec, show the help pages
  int keep_archives = 0;           // 1: "/N", no .LZH is deleted
  std::string command_text;        // the normalised tail, cut before "/N"
  std::string file_spec;           // handed to DIR, "/B" appended with "/S"
  std::string directory_prefix;    // file_spec up to its last "\"
  bool recursive_search = false;   // file_spec holds "/S"
  int archive_total = 0;           // archives found so far, every round's
  int archives_before_round = 0;   // places the earlier rounds' work lists took
  int status_row = 0;              // row of the preparation line and header
  float session_start = 0;         // clock reading at the conversion's start
  std::string version_text;        // "1.00" once the run has begun
  int archives_not_converted = 0;  // archives of the work list left as they were
  bool start_folder_refused = false;  // another run holds it, or it cannot be locked
  bool leftovers_refused = false;     // a leftover not provably a run's, or one that cannot be cleared
  bool temporary_directory_left = false;  // ~VRN could not be removed after an archive
  bool run_files_owned = false;  // the start folder claimed and cleared: its run files are this run's
  std::vector<ListedSpec> listed_specs;   // empty: file_spec alone is listed
  std::vector<std::string> spec_folders;  // host folders outside the start folder the specs name
  std::vector<std::string> notes_after_screen;  // lines for standard error once the screen is done

  // What the run ends by naming, after the screen (session/run_report.h).
  KeptArchives kept_archives;         // each archive kept, its host path and why
  // A run stopped by a signal (SIGINT, SIGTERM, SIGHUP) ends once the
  // archive at work is put back in order (kept as "interrupted"), with
  // 128 + that signal; the list then says the run was stopped and how many
  // archives it never began.
  int stopped_by_signal = 0;          // the signal that stopped the run; 0: not stopped
  int archives_not_started = 0;       // when stopped: archives of the work list never begun
  // The log of outcomes (--log, VORNALE_LOG), opened for appending at
  // start; -1: no log. Lines that could not be written whole are counted.
  int log_descriptor = -1;
  std::string log_path;               // as the user wrote it
  int log_lines_lost = 0;
  int log_error = 0;                  // errno of the first line lost; 0 for a short write
};

}  // namespace vornale
