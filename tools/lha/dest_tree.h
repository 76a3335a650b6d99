// The destination folder of an extraction, written without ever leaving
// it. Folders are walked from the destination's descriptor with openat and
// O_NOFOLLOW, so no link is ever followed; names are compared as DOS
// compares them (ASCII case ignored), so two names DOS would show as one
// never both land; and a file appears under its final name only when it is
// whole: it is written to a temporary name beside it and renamed into place
// (never over an existing name) once the caller has checked it. That name is
// held locked while it exists, so a temporary name found unlocked in a
// folder being written to was left by a killed extractor and is removed.
// In the run's own work folder (the one the run's journal records, which
// the run empties whatever is in it, and which nothing reads before the
// extractor has ended well) files are written under their final names
// instead: a failed one is removed all the same.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos/identity.h"
#include "tools/unique_fd.h"

namespace lha {

using tools::UniqueFd;
// A folder's descriptor, held by the tree and by the files being written in it.
using SharedFd = std::shared_ptr<const UniqueFd>;

// A file being written under a temporary name (or under its final name,
// when the two are the same). It is removed when the object goes, unless
// commit() put it in place.
class PendingFile {
 public:
  // `created_mode` is the mode the file was made with (0 when unknown).
  PendingFile(SharedFd folder, UniqueFd file, std::string temporary_name, std::string final_name,
              unsigned created_mode = 0);
  PendingFile(PendingFile&&) noexcept = default;
  ~PendingFile();

  // False on a write error; reason() then says which ("write error: Disk full").
  bool write(const std::uint8_t* data, std::size_t length);
  // Sets mode and time, closes, and renames into place without replacing
  // anything. False with a reason on failure (the temporary is removed).
  bool commit(unsigned mode, std::int64_t modified);
  const std::string& reason() const { return reason_; }

 private:
  void discard();

  SharedFd folder_;
  UniqueFd file_;
  std::string temporary_name_;
  std::string final_name_;
  std::string reason_;
  unsigned created_mode_ = 0;
  bool committed_ = false;
};

// The name the extractor writes a file under until it is whole: ".lha-"
// and six characters more.
bool is_temporary_name(const std::string& name);

// Failing calls set `reason` to a phrase for the entry's line: "refused:
// ..." for a name that cannot be placed, "write error: ..." for the host.
class DestTree {
 public:
  // Opens the destination folder (which must exist and not be a link).
  static std::optional<DestTree> open(const std::filesystem::path& folder, int& error_number);

  // The folder written into, as it was opened; none when the host could
  // not say.
  const std::optional<dos::FolderIdentity>& identity() const { return identity_; }

  // Makes sure the folders exist below the destination, creating the
  // missing ones; reuses an existing folder whose name differs only in case.
  bool make_folders(const std::vector<std::string>& components, std::string& reason);

  // Starts the file `components.back()` in the folder the other components
  // name (created when missing), to be given `mode` (of file_mode) when
  // committed. Refused when a name equal to it ignoring case is already
  // there or was extracted before.
  std::optional<PendingFile> begin_file(const std::vector<std::string>& components, unsigned mode,
                                        std::string& reason);
  // Records that a file was put in place, for later collision checks.
  void note_file(const std::vector<std::string>& components);

  // Takes the name of a link that make_link creates later (its folders are
  // made now), so that no later entry passes through it or takes its name.
  // Refused like begin_file when the name is taken.
  bool reserve_link(const std::vector<std::string>& components, std::string& reason);
  // Creates the link reserved before, never replacing anything; nothing is
  // ever written through it.
  bool make_link(const std::vector<std::string>& components, const std::string& target,
                 std::int64_t modified, std::string& reason);

  // Sets a folder's time stamp at the end, after its content was written.
  void remember_folder_time(const std::vector<std::string>& components, std::int64_t modified);
  void apply_folder_times();

  // Removes the folders made only to hold files that then failed, so that
  // a failed entry leaves nothing behind. Folders that are entries stay.
  void remove_unused_folders();

  // Mode bits for a new file: 0644, or 0755 when the stored Unix mode is
  // executable; less the umask, but always readable and writable by the owner.
  static unsigned file_mode(std::optional<unsigned> stored_mode);

 private:
  struct Name {
    std::string host_name;
    bool is_folder = false;
    bool ambiguous = false;  // several host names are equal ignoring case
    bool is_link = false;
  };
  using Names = std::map<std::string, Name>;  // keyed by upper-case name

  DestTree(UniqueFd root, bool work_folder, std::optional<dos::FolderIdentity> identity)
      : root_(std::make_shared<const UniqueFd>(std::move(root))),
        work_folder_(work_folder),
        identity_(std::move(identity)) {}
  Names& names_of(const std::string& key, int folder_fd);
  SharedFd walk(const std::vector<std::string>& components, std::size_t count, bool create,
                std::string& reason, std::string* key_out = nullptr);
  void keep_open(const std::string& key, SharedFd folder);
  void forget_open(const std::string& key);
  static bool name_free(const Names& names, const std::string& name, std::string& reason);
  static std::string key_of(const std::vector<std::string>& components, std::size_t count);

  SharedFd root_;
  bool work_folder_ = false;  // final names at once
  std::optional<dos::FolderIdentity> identity_;
  // The folders opened on the way so far, by key, so that each is opened
  // once; see walk() for why writing through them is sound.
  std::map<std::string, SharedFd> open_folders_;
  std::map<std::string, Names> names_;  // by upper-case folder path, "" for the root
  std::vector<std::pair<std::vector<std::string>, std::int64_t>> folder_times_;
  std::map<std::string, std::vector<std::string>> made_;  // folders made here, by key
  std::map<std::string, bool> kept_;                      // keys of folder entries
};

}  // namespace lha
