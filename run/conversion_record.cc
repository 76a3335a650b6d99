/*
 * Records the steps of one archive's conversion in the run's journal, and decides from them
 * whether the archive may be deleted. The record_ functions each add a record; the questions first
 * catch up with the journal, so that steps recorded by other programs of the run count too. A
 * delete goes through the guard: is_archive_of_conversion tells whether the target is the archive,
 * and delete_converted_archive removes it only when its contents were extracted and packed into a
 * ZIP that is still there.
 */
#include "run/conversion_record.h"

#include <algorithm>
#include <optional>

#include "run/run.h"

namespace run {

namespace {

// The folder, host name and own file that `dos_path` leads to, when it
// names an existing file; `own`, when given, is that file as its caller has
// just looked at it.
std::optional<ArchivePlace> place_of(const dos::View& view, std::string_view dos_path,
                                     const struct stat* own = nullptr) {
  const dos::Result<dos::Location> location = view.locate_name(dos_path);
  if (!location.ok() || !location.value.exists || location.value.is_device) return std::nullopt;
  const std::filesystem::path& host_path = location.value.host_path;
  struct stat folder {};
  struct stat file {};
  if (own) file = *own;
  // The folder is looked up through links, but the file with lstat, so a symbolic link stands for
  // itself and not for what it points to.
  if (::stat(host_path.parent_path().c_str(), &folder) != 0 || (!own && ::lstat(host_path.c_str(), &file) != 0) ||
      S_ISDIR(file.st_mode))
    return std::nullopt;
  return ArchivePlace{dos::object_of(folder), host_path.filename().string(), dos::object_of(file)};
}

void record(JournalRecord record) {
  Run* run = this_run();
  if (!run) return;
  run->transact([&](const Run&, std::vector<JournalRecord>& records) { records.push_back(record); });
}

// The run's conversion as every program of the run has recorded it so far;
// null outside a run.
const ConversionState* conversion_now() {
  Run* run = this_run();
  if (!run) return nullptr;
  // Without this the answer could miss what another program of the run has recorded since.
  run->catch_up();
  return &run->conversion();
}

// Why the archive must be kept, or "" when it may go.
std::string reason_to_keep(const ConversionState& conversion) {
  if (!conversion.extracted) return "it was not extracted whole";
  // A ZIP counts only if the folder this archive was extracted into is among those it was packed
  // from.
  if (!conversion.packed ||
      std::find(conversion.packed->folders.begin(), conversion.packed->folders.end(),
                conversion.extracted->destination) == conversion.packed->folders.end())
    return "no ZIP holds what was extracted";
  // Looked at afresh, since the ZIP may have been removed or replaced after it was recorded; a
  // symbolic link in its place fails the regular file test.
  struct stat zip {};
  if (::lstat(conversion.packed->host_path.c_str(), &zip) != 0 || !S_ISREG(zip.st_mode) ||
      dos::identity_of(zip) != conversion.packed->zip)
    return "its ZIP is no longer in place";
  return {};
}

}  // namespace

void record_conversion_begun(const dos::View& view, std::string_view archive_path, const struct stat* own) {
  // Spares the file look-ups in place_of when there is no run to record in.
  if (!this_run()) return;
  record(conversion_begun(archive_path, place_of(view, archive_path, own)));
}

void record_kept_reason(std::string_view reason) { record(archive_kept_because(reason)); }

void record_code_page(std::string_view code_page) { record(names_read_in(code_page)); }

void record_archive_extracted(const struct stat& entry, const struct stat& contents,
                              const dos::FolderIdentity& destination) {
  // A name swapped for another file between its look-up and its opening
  // names nothing that was read.
  if (!S_ISLNK(entry.st_mode) && dos::identity_of(entry) != dos::identity_of(contents)) return;
  record(archive_extracted({dos::identity_of(entry), dos::identity_of(contents), destination}));
}

void record_zip_packed(const std::filesystem::path& zip_host_path, const struct stat& zip,
                       const std::vector<dos::FolderIdentity>& folders) {
  // Made absolute because a program with another current directory may look the ZIP up later.
  record(zip_packed({std::filesystem::absolute(zip_host_path).string(), dos::identity_of(zip), folders}));
}

void record_work_folder(const dos::FolderIdentity& folder) { record(work_folder_made(folder)); }

std::optional<dos::FolderIdentity> recorded_work_folder() {
  Run* run = this_run();
  if (!run) return std::nullopt;
  run->catch_up();
  return run->work_folder().folder;
}

bool is_archive_of_conversion(const dos::View& view, std::string_view target) {
  const ConversionState* conversion = conversion_now();
  // Once the deletion is recorded, a new file under the same name is no longer taken for the
  // archive.
  if (!conversion || !conversion->begun || conversion->deleted) return false;
  if (conversion->archive_path == target) return true;
  const std::optional<ArchivePlace> place = place_of(view, target);
  if (!place) return false;
  if (conversion->extracted && place->file == conversion->extracted->entry.object) return true;
  if (!conversion->place) return false;
  const ArchivePlace& begun = *conversion->place;
  // Either match is enough: the same file under another name, or another file under the name the
  // conversion began with. In the second case the target is still guarded, and the identity check
  // at deletion then decides.
  return place->file == begun.file || (place->folder == begun.folder && place->host_name == begun.host_name);
}

std::string delete_converted_archive(const dos::View& view, std::string_view target) {
  const ConversionState* now = conversion_now();
  if (!now) return {};
  const ConversionState& conversion = *now;
  std::string reason = reason_to_keep(conversion);
  std::string listed = reason;  // the reason as the run's list of kept archives gives it
  if (reason.empty()) {
    // Reading extracted is valid here, as reason_to_keep returns an empty reason only when it is
    // set. An error and a false result are told apart below: the first means the delete failed,
    // the second that the file is a different one.
    const dos::Result<bool> deleted =
        view.delete_file_if_same(target, conversion.extracted->entry, conversion.extracted->contents);
    if (!deleted.ok()) {
      reason = std::string(dos::message(deleted.error));
      listed = "cannot be deleted: " + reason;
    } else if (!deleted.value) {
      reason = "it is not the file that was extracted";
      listed = "changed while it was converted";
    }
  }
  if (reason.empty()) {
    record(archive_deleted());
    return {};
  }
  record(archive_kept_because(listed));
  record(archive_delete_refused());
  // The caller gets the bare reason after the target's name, while the run's list has its own
  // wording, such as "changed while it was converted".
  return std::string(target) + " kept: " + reason;
}

namespace {

class ConversionDeleteGuard final : public dos::DeleteGuard {
 public:
  bool guards(const dos::View& view, std::string_view target) override {
    return is_archive_of_conversion(view, target);
  }
  std::string delete_guarded(const dos::View& view, std::string_view target) override {
    return delete_converted_archive(view, target);
  }
};

}  // namespace

dos::DeleteGuard& conversion_delete_guard() {
  // Built on the first call and kept until the program ends, so the reference stays good for
  // callers that hold it.
  static ConversionDeleteGuard guard;
  return guard;
}

ConversionOutcome conversion_outcome() {
  const ConversionState* conversion = conversion_now();
  // Outside a run every part of the outcome has its default value.
  if (!conversion) return {};
  return {conversion->extracted.has_value(), conversion->packed.has_value(), conversion->deleted,
          conversion->refused, conversion->kept_reason, conversion->code_page};
}

}  // namespace run
