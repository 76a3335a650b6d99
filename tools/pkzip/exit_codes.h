// PKZIP.EXE's exit codes: 0 only when the archive was written whole, read
// back and checked, and nothing that was asked for was left out.
#pragma once

namespace pkzip {

enum ExitCode {
  exit_ok = 0,
  exit_skipped = 1,          // archive written, but links or special files were left out
  exit_usage = 2,            // bad command line
  exit_bad_path = 3,         // archive name or file spec cannot be resolved
  exit_nothing_to_pack = 4,  // no file and no folder matched
  exit_bad_archive = 5,      // the archive to update cannot be read as a ZIP archive
  exit_read_error = 6,       // a file to pack could not be read
  exit_write_error = 7,      // writing failed (full disk, ...)
  exit_check_failed = 8,     // the archive read back did not match what was written
  exit_entry_differs = 9,    // the archive to update holds an entry of that name with other contents
  exit_name_clash = 10,      // it holds an entry that one packed would meet when extracted
  exit_archive_changed = 11, // another program changed the archive meanwhile, or kept it locked
};

}  // namespace pkzip
