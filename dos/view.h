// The DOS view of the host file system: drives, one current directory per
// drive, DOS paths resolved through the 8.3 view, and every file operation
// the four programs use, each failing with its DOS error name.
//
// Paths: "\" and "/" separate, "." and ".." work (".." at a root stays
// there), "X:" names a drive ("X:" alone or "X:NAME" is relative to drive
// X's current directory), a leading separator starts at the drive's root, an
// empty path is the current directory. Each component is looked up by DOS
// name, case-insensitively, a final dot dropped ("DOCS." is "DOCS"); a
// component equal to a host name also finds it when no DOS name of that
// directory matches first. Names are not cut to 8.3: a name that is neither
// found nor a plain 8.3 name is a bad file name.
//
// Devices: CON, PRN, AUX, NUL, COM1-4, LPT1-3, with any extension and in any
// directory, are the host's /dev/null (there is no printer or line).
//
// Attributes: read-only is a file without owner write permission; nothing is
// hidden or system. A symbolic link is a file: it shows its target's size,
// time and permission when it resolves, reading it goes to the target,
// writing it fails with access_denied (nothing is ever written through a
// link), deleting it removes the link itself, and it is never a directory
// in a path, so nothing ever descends through it.
//
// The view keeps one current directory per drive (host names below the
// root); the current drive's one is the process's working directory.
//
// Folders are read through the folder cache the view is given when it is
// made (dos/directory_cache.h), and named by the memory of names that cache
// was made with (dos/name_memory.h). A cache serves one thread: a program's
// entry gives its view that thread's cache, made with the names of its run;
// a view and its copies are used on that thread only.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dir_entry.h"
#include "dos/drives.h"
#include "dos/error.h"
#include "dos/identity.h"

namespace dos {

class DirectoryCache;
class NameTable;
class ParentDirectory;

// A DOS path taken apart and found on the host.
struct Location {
  char drive = 'C';
  std::string dos_path;             // full DOS path, "C:\ARC\PHOTOS.LZH"; "C:\" for a root
  std::filesystem::path host_path;  // host path of the same thing
  bool exists = false;              // the last component exists
  bool is_directory = false;        // never true for a link
  bool is_link = false;
  bool is_device = false;  // CON, NUL, ...: host_path is /dev/null
  bool read_only = false;  // no owner write permission (of a link's target)
};

class View {
 public:
  // The current drive is the one holding `host_cwd`; its current directory
  // is `host_cwd` seen from that root. Other drives start at their roots.
  // Fails with invalid_drive when no drive holds `host_cwd`. Folders are
  // read and named through `cache`, which must outlive the view.
  // `cwd_canonical`: `host_cwd` holds no link and no dots (a getcwd, or a
  // view's own folder), so it is taken as it is.
  static Result<View> create(DriveMap drives, const std::filesystem::path& host_cwd,
                             DirectoryCache& cache, bool cwd_canonical = false);

  // Drives from VORNALE_DRIVES and the process's working directory. On
  // failure `problem` holds a one-line reason for standard error, e.g.
  // "VORNALE_DRIVES: D=/nope: no such folder" or "the working directory /x
  // is on no drive of VORNALE_DRIVES (C=/srv/dos)".
  static std::optional<View> from_environment(DirectoryCache& cache, std::string& problem);

  // The cache it reads folders through. An interpreter run in this process
  // is given it too.
  DirectoryCache& folder_cache() const;

  const DriveMap& drives() const { return drives_; }
  // Maps a further drive to `root` (canonical): DriveMap::add_drive.
  std::optional<char> add_drive(const std::filesystem::path& root) { return drives_.add_drive(root); }
  char current_drive() const { return current_drive_; }

  // "C:\WORK", or "C:\" at a root.
  std::string current_directory() const;
  std::string current_directory(char drive) const;
  // The host directory of the current directory of the current drive.
  std::filesystem::path host_current_directory() const;
  // The DOS path of a host file or folder on a mapped drive
  // ("D:\ARC\LONGNA~1.LZH", "D:\" for a root); none when no drive holds
  // it. Its folders should be canonical.
  std::optional<std::string> dos_path_of_host(const std::filesystem::path& host_path) const;

  // Takes the current drive and directory from a host directory (after a
  // command moved the shared working directory). invalid_drive when no
  // drive holds it.
  Error follow_host_directory(const std::filesystem::path& host_dir);

  // Makes `drive` current (invalid_drive when unmapped); moves the process's
  // working directory there (to the drive's root when its current directory
  // is gone).
  Error change_drive(char drive);
  // CD: changes the current directory of the path's drive (current drive
  // when none); when that is the current drive, the process's working
  // directory follows. path_not_found when it is not a directory.
  Error change_directory(std::string_view dos_path);

  // Resolves a DOS path. Every directory on the way must exist (else
  // path_not_found); the last component may be missing (exists = false), in
  // which case host_path names the host name a new file would take
  // (host_name_for_new). An unmapped drive gives invalid_drive, a name DOS
  // cannot hold gives bad_file_name.
  Result<Location> locate(std::string_view dos_path) const;
  // The same, without asking the host about a last name: `exists` says
  // whether its folder's names hold it; its is_directory, is_link and
  // read_only stay false. For a caller that looks at the host file itself
  // next: that is the one look at it.
  Result<Location> locate_name(std::string_view dos_path) const;

  // The entries of a host directory with their DOS names ("." and ".." left
  // out), sorted by host name in byte order (the order a DOS directory has
  // is its own; this one is stable and the same for every program).
  Result<std::vector<DirEntry>> list_directory(const std::filesystem::path& host_dir) const;
  // The names of a host folder and their DOS names, from the view's folder
  // cache (read again only when the folder changed).
  Result<std::shared_ptr<const NameTable>> folder_names(const std::filesystem::path& host_dir) const;
  // The same, only the entries whose DOS names match `pattern` (upper case,
  // as matches_pattern takes it); the others cost nothing on the host.
  Result<std::vector<DirEntry>> list_matching(const std::filesystem::path& host_dir,
                                              std::string_view pattern) const;
  // Whether a file (never a directory) matches: the host is asked about
  // the matching names only until one is a file.
  Result<bool> file_matching(const std::filesystem::path& host_dir, std::string_view pattern) const;
  // The entry whose DOS name is exactly `dos_name`, if there is one.
  Result<std::optional<DirEntry>> entry_named(const std::filesystem::path& host_dir,
                                              std::string_view dos_name) const;

  // The entries matching the last component of `dos_pattern` ("*.LZH",
  // "C:\ARC\?.TXT", a plain name) in the directory that its other components
  // name. A pattern that names a directory matches that directory's entries
  // as "*.*" would. Directories match as well; the caller filters. No match
  // is an empty list, not an error.
  Result<std::vector<DirEntry>> find(std::string_view dos_pattern,
                                     std::filesystem::path* host_dir = nullptr) const;

  // Deletes every file (never a directory; a link is removed itself)
  // matching the pattern, in listing order. Unlike find(), a pattern naming
  // a directory matches only that directory, so it deletes nothing. A read-only file stops it with
  // access_denied, as DOS stops: the files deleted before it stay deleted.
  // No matching file is file_not_found.
  Error delete_matching(std::string_view dos_pattern, int* deleted = nullptr) const;
  // One file: file_not_found when missing, access_denied for a read-only
  // file, a directory or a device.
  Error delete_file(std::string_view dos_path) const;
  // Deletes `files`, entries of the directory `dos_dir` as a listing of it
  // just gave them, each as delete_file would, from what the listing says of
  // it (a directory, a device name or a read-only file: access_denied; gone
  // meanwhile: file_not_found), opening the directory once for them all.
  // One error per file, none for a file deleted.
  std::vector<Error> delete_listed(std::string_view dos_dir, const std::vector<DirEntry>& files) const;
  // The same, only when the file is still `entry` itself (a link as itself)
  // and reads as `contents`, checked on the folder it is deleted from:
  // false, and nothing deleted, when it is another file or changed.
  Result<bool> delete_file_if_same(std::string_view dos_path, const FileIdentity& entry,
                                   const FileIdentity& contents) const;
  // already_exists when a file or directory of that name is there; the new
  // directory's host name comes from host_name_for_new.
  Error make_directory(std::string_view dos_path) const;
  // directory_not_empty when it holds anything; path_not_found when it is
  // missing or not a directory (a link included); access_denied for a root,
  // or the current directory of a drive (or a directory holding it).
  Error remove_directory(std::string_view dos_path) const;
  // Renames within its directory to `to_dos_name` (a name, no path):
  // already_exists when taken, bad_file_name when not a plain 8.3 name. The
  // host name keeps the old long stem where it can ("long name.lzh" to
  // LONGNA~1.OLD is "long name.old"). Never replaces a host file.
  Error rename(std::string_view from_dos_path, std::string_view to_dos_name) const;

  // Opens for reading (a directory, FIFO or other non-file gives
  // access_denied, a device reads as empty). Returns a host descriptor,
  // O_CLOEXEC; the caller closes it. These openings give the host path
  // they opened in `host_path` when asked.
  Result<int> open_for_reading(std::string_view dos_path,
                               std::filesystem::path* host_path = nullptr) const;
  // Creates (mode 0666 less the umask), or empties when it exists
  // (read-only, a directory or a link: access_denied; a missing directory
  // on the way: path_not_found). NUL opens /dev/null. Returns a host
  // descriptor, O_CLOEXEC.
  Result<int> open_for_writing(std::string_view dos_path,
                               std::filesystem::path* host_path = nullptr) const;
  Result<int> open_for_appending(std::string_view dos_path) const;
  // Creates a file that must be new (O_EXCL): already_exists when anything
  // holds the name, a file, a folder or a link; access_denied for a device.
  Result<int> create_new(std::string_view dos_path, std::filesystem::path* host_path = nullptr) const;

  // What DIR shows around a listing.
  std::string volume_label(char drive) const;     // "": host folders have no label
  std::uint32_t volume_serial(char drive) const;  // FNV-1a of the host root
  std::uintmax_t bytes_free(char drive) const;    // statvfs: f_bavail * f_frsize

 private:
  // A path resolved: its location and the host names below the drive root
  // of the thing it names (the last one may be new).
  struct Resolved {
    Location location;
    std::vector<std::string> host_components;
  };
  // `described`: the last component's attributes are asked of the host
  // (else only whether it is there is known: a caller that opens it learns
  // the rest from the opening).
  Result<Resolved> resolve(std::string_view dos_path, bool described = true) const;
  Result<Resolved> resolve_directory(char drive, bool from_root,
                                     const std::vector<std::string_view>& components) const;
  Result<int> open_to_write(std::string_view dos_path, int mode,
                            std::filesystem::path* host_path = nullptr) const;
  Result<ParentDirectory> parent_for_delete(std::string_view dos_path) const;
  // The entries of the directory `dir_part` names that match `pattern`.
  Result<std::vector<DirEntry>> match_in(std::string_view dir_part, std::string_view pattern,
                                         std::filesystem::path* host_dir) const;

  DirectoryCache* cache_ = nullptr;  // null only in a view made by default, before one is assigned
  DriveMap drives_;
  char current_drive_ = 'C';
  std::map<char, std::vector<std::string>> current_dirs_;  // host names below the root
};

}  // namespace dos
