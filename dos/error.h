// DOS error names: every file operation of the four programs reports its
// failure as one of these, and prints it with message().
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace dos {

enum class Error {
  none,
  file_not_found,       // "File not found"
  path_not_found,       // "Path not found"
  access_denied,        // "Path/File access error": read-only file, directory opened as a file
  too_many_files,       // "Too many files": no handle free for writing, directory full
  permission_denied,    // "Permission denied": write-protected, locked
  disk_full,            // "Disk full"
  bad_file_name,        // "Bad file name"
  invalid_drive,        // "Invalid drive specification"
  not_ready,            // "Disk not ready"
  media_error,          // "Disk-media error"
  device_error,         // "Device I/O error"
  directory_not_empty,  // "Directory not empty"
  already_exists,       // "File exists"
  input_past_end,       // "Input past end of file"
};

std::string_view message(Error error);

// Maps an errno value from a host call to its DOS name: ENOENT file not
// found; ENOTDIR, ELOOP path not found; EACCES, EPERM, EISDIR, EBUSY, EXDEV
// access error; EMFILE, ENFILE too many files; EROFS, ETXTBSY permission
// denied; ENOSPC, EDQUOT disk full; ENAMETOOLONG, EILSEQ, EINVAL bad file
// name; ENOTEMPTY, EEXIST as named; anything else a device error.
Error from_errno(int error_number);

// The errno most like a DOS error, for saying why in the host's words when
// only the DOS name is known (ENOSPC for disk_full, EIO for a device error).
int errno_of(Error error);

// A host call that failed: the host file or folder it was about and its
// errno. It travels with a failure to the place that reports it.
struct HostFailure {
  std::string place;  // a host path; empty when the failure concerns no file
  int error_number = 0;
};

// A value or the DOS error that prevented it.
template <typename T>
struct Result {
  T value{};
  Error error = Error::none;

  Result() = default;
  Result(T v) : value(std::move(v)) {}
  Result(Error e) : error(e) {}
  bool ok() const { return error == Error::none; }
};

}  // namespace dos
