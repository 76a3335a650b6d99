/*
 * Translates between errno values, DOS error names and the text printed for them. from_errno()
 * turns a host call's errno into a name, from which message() gets the words and errno_of() an
 * errno again. The way back is not exact, because several errno values share a name and some names
 * share an errno.
 */
#include "dos/error.h"

#include <cerrno>

namespace dos {

std::string_view message(Error error) {
  switch (error) {
    case Error::none:
      return "";
    case Error::file_not_found:
      return "File not found";
    case Error::path_not_found:
      return "Path not found";
    case Error::access_denied:
      return "Path/File access error";
    case Error::too_many_files:
      return "Too many files";
    case Error::permission_denied:
      return "Permission denied";
    case Error::disk_full:
      return "Disk full";
    case Error::bad_file_name:
      return "Bad file name";
    case Error::invalid_drive:
      return "Invalid drive specification";
    case Error::not_ready:
      return "Disk not ready";
    case Error::media_error:
      return "Disk-media error";
    case Error::device_error:
      return "Device I/O error";
    case Error::directory_not_empty:
      return "Directory not empty";
    case Error::already_exists:
      return "File exists";
    case Error::input_past_end:
      return "Input past end of file";
  }
  // Reached only by a value that is none of the enumerators; it reads like device_error.
  return "Device I/O error";
}

Error from_errno(int error_number) {
  switch (error_number) {
    case 0:
      return Error::none;
    // The host gives ENOENT for a missing last name and for a missing folder on the way alike, so
    // path_not_found cannot be told from the number here.
    case ENOENT:
      return Error::file_not_found;
    case ENOTDIR:
    case ELOOP:  // a link where a directory was expected
      return Error::path_not_found;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBUSY:  // a mount point or a file in use by the system
    case EXDEV:
      return Error::access_denied;
    case EMFILE:
    case ENFILE:
      return Error::too_many_files;
    case EROFS:
    case ETXTBSY:
      return Error::permission_denied;
    case ENOSPC:
    case EDQUOT:
      return Error::disk_full;
    case ENAMETOOLONG:
    case EILSEQ:
    case EINVAL:  // a name the host file system refuses
      return Error::bad_file_name;
    case ENOTEMPTY:
      return Error::directory_not_empty;
    case EEXIST:
      return Error::already_exists;
    case EIO:
      return Error::device_error;
    default:
      return Error::device_error;
  }
}

// disk_full gives ENOSPC, which from_errno() turns into disk_full again, but path_not_found gives
// ENOENT and would return as file_not_found. Keep the DOS name where the difference matters.
int errno_of(Error error) {
  switch (error) {
    case Error::none: return 0;
    case Error::file_not_found: return ENOENT;
    case Error::path_not_found: return ENOENT;  // a folder of the path is missing
    case Error::access_denied: return EACCES;
    case Error::too_many_files: return EMFILE;
    case Error::permission_denied: return EROFS;
    case Error::disk_full: return ENOSPC;
    case Error::bad_file_name: return EINVAL;
    case Error::invalid_drive: return ENODEV;
    case Error::directory_not_empty: return ENOTEMPTY;
    case Error::already_exists: return EEXIST;
    case Error::not_ready:
    case Error::media_error:
    case Error::device_error: return EIO;
    // from_errno() has no case for ENODATA, so this one would return as device_error.
    case Error::input_past_end: return ENODATA;
  }
  return EIO;
}

}  // namespace dos
