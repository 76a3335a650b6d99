// The program's numbered files. Besides the DOS errors of the view, three
// misuses of a number fail by name: opening a number that is open ("File
// already open"), using one that is not open ("Bad file number"), and reading
// a file open for writing or writing one open for reading ("Bad file mode").
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/directory_cache.h"
#include "platform/failure.h"
#include "platform/tree_removal.h"
#include "tools/packer_temporaries.h"

namespace platform {

ProgramFiles::ProgramFiles(dos::View& view, int handle_limit)
    : view_(view), handle_limit_(handle_limit) {}

std::string ProgramFiles::host_place(std::string_view dos_path) const {
  const dos::Result<dos::Location> where = view_.locate(dos_path);
  if (where.ok()) return where.value.host_path.string();
  std::string relative(dos_path);
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  return (view_.host_current_directory() / relative).string();
}

void ProgramFiles::check(dos::Error error, std::string_view dos_path) const {
  if (error == dos::Error::none) return;
  // The errno of the failed host call, before anything else may change it
  // (the callers clear it before the call: a refusal of the view's own
  // leaves 0).
  int host_errno = errno;
  const std::string place = host_place(dos_path);
  struct stat info {};
  // A folder opened as a file: what the host says of that is its own reason.
  if (error == dos::Error::access_denied && ::lstat(place.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    host_errno = EISDIR;
  }
  fail_at(error, place, host_errno);
}

void ProgramFiles::check_number(dos::Error error, int number) const {
  if (error == dos::Error::none) return;
  const int host_errno = errno;
  const auto named = places_.find(number);
  fail_at(error, named != places_.end() ? named->second : std::string(), host_errno);
}

void ProgramFiles::open_for_reading(int number, std::string_view dos_path) {
  if (readers_.count(number) || writers_.count(number)) fail("File already open");
  if (static_cast<int>(readers_.size() + writers_.size()) >= handle_limit_) {
    fail(dos::message(dos::Error::file_not_found), host_place(dos_path), EMFILE);
  }
  errno = 0;
  std::filesystem::path opened;  // where the handle's failures will be said to be
  dos::Result<int> fd = view_.open_for_reading(dos_path, &opened);
  // The host running out of descriptors is a handle shortage too.
  if (fd.error == dos::Error::too_many_files) {
    fail(dos::message(dos::Error::file_not_found), host_place(dos_path), errno);
  }
  check(fd.error, dos_path);
  readers_.emplace(number, dos::TextReader(fd.value));
  places_[number] = opened.string();
}

void ProgramFiles::check_free_for_writing(int number, std::string_view dos_path) const {
  if (readers_.count(number) || writers_.count(number)) fail("File already open");
  if (static_cast<int>(readers_.size() + writers_.size()) >= handle_limit_) {
    fail(dos::message(dos::Error::too_many_files), host_place(dos_path), EMFILE);
  }
}

void ProgramFiles::open_for_writing(int number, std::string_view dos_path) {
  check_free_for_writing(number, dos_path);
  errno = 0;
  std::filesystem::path opened;
  dos::Result<int> fd = view_.open_for_writing(dos_path, &opened);
  check(fd.error, dos_path);
  writers_.emplace(number, dos::TextWriter(fd.value));
  places_[number] = opened.string();
}

bool ProgramFiles::create_new(int number, std::string_view dos_path) {
  check_free_for_writing(number, dos_path);
  errno = 0;
  std::filesystem::path opened;
  dos::Result<int> fd = view_.create_new(dos_path, &opened);
  if (fd.error == dos::Error::already_exists) return false;
  check(fd.error, dos_path);
  writers_.emplace(number, dos::TextWriter(fd.value));
  places_[number] = opened.string();
  return true;
}

dos::TextReader& ProgramFiles::reader(int number) {
  auto it = readers_.find(number);
  if (it != readers_.end()) return it->second;
  fail(writers_.count(number) ? "Bad file mode" : "Bad file number");
}

dos::TextWriter& ProgramFiles::writer(int number) {
  auto it = writers_.find(number);
  if (it != writers_.end()) return it->second;
  fail(readers_.count(number) ? "Bad file mode" : "Bad file number");
}

std::string ProgramFiles::read_line(int number) {
  dos::Result<std::string> line = reader(number).read_line();
  check_number(line.error, number);
  return std::move(line.value);
}

bool ProgramFiles::at_end(int number) { return reader(number).at_end(); }

void ProgramFiles::write_line(int number, std::string_view text) {
  check_number(writer(number).write_line(text), number);
}

void ProgramFiles::close(int number) {
  // Closing a number that is not open does nothing.
  dos::Error error = dos::Error::none;
  if (auto it = readers_.find(number); it != readers_.end()) {
    error = it->second.close();
    readers_.erase(it);
  }
  if (auto it = writers_.find(number); it != writers_.end()) {
    error = it->second.close();
    writers_.erase(it);
  }
  check_number(error, number);
  places_.erase(number);
}

void ProgramFiles::close_all() {
  // Every file is closed even when one fails; the first failure is reported.
  dos::Error first = dos::Error::none;
  int first_number = 0;
  int first_errno = 0;
  for (auto& [number, writer] : writers_) {
    const dos::Error error = writer.close();
    if (first == dos::Error::none && error != dos::Error::none) {
      first = error;
      first_number = number;
      first_errno = errno;
    }
  }
  for (auto& [number, reader] : readers_) reader.close();
  writers_.clear();
  readers_.clear();
  errno = first_errno;
  check_number(first, first_number);
  places_.clear();
}

void ProgramFiles::delete_file(std::string_view dos_path) {
  errno = 0;
  check(view_.delete_file(dos_path), dos_path);
}

void ProgramFiles::delete_matching(std::string_view dos_pattern) {
  errno = 0;
  check(view_.delete_matching(dos_pattern), dos_pattern);
}

void ProgramFiles::remove_tree(std::string_view dos_name, dev_t device, ino_t inode) {
  const dos::Result<dos::Location> where = view_.locate(dos_name);
  check(where.error, dos_name);
  if (!where.value.exists || !where.value.is_directory) {
    fail(dos::message(dos::Error::path_not_found), where.value.host_path.string(),
         where.value.exists ? ENOTDIR : ENOENT);
  }
  const dos::Error removed = remove_directory_tree_in(view_.host_current_directory(),
                                                     where.value.host_path.filename().string(), device, inode);
  view_.folder_cache().changed();
  check(removed, dos_name);
}

namespace {

void remove_abandoned_packer_files_in(const std::filesystem::path& host_folder) {
  const int folder = ::open(host_folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return;
  tools::remove_abandoned_packer_temporaries(folder);
  ::close(folder);
}

}  // namespace

void ProgramFiles::remove_abandoned_packer_files() {
  remove_abandoned_packer_files_in(view_.host_current_directory());
  view_.folder_cache().changed();
}

void ProgramFiles::remove_abandoned_packer_files_beside(std::string_view dos_path) {
  const dos::Result<dos::Location> where = view_.locate(dos_path);
  if (where.ok()) remove_abandoned_packer_files_in(where.value.host_path.parent_path());
  view_.folder_cache().changed();
}

}  // namespace platform
