/*
 * Records the steps of a conversion from archive to ZIP in the run's journal, and deletes the
 * archive once those steps allow it. The record_ functions turn a step into a JournalRecord and
 * commit it to the current run. The queries catch up with the journal first, so they see what the
 * run's other programs wrote. Deletion needs a recorded extraction, then a ZIP that holds the same
 * destination folder. Outside a run nothing is recorded or deleted.
 */
#include "dos/conversion_record.h"

#include <algorithm>

#include "dos/run.h"

namespace dos {

namespace {

FolderId folder_of(const struct stat& info) { return {info.st_dev, info.st_ino}; }

void record(JournalRecord record) {
  Run* run = this_run();
  if (!run) return;
  run->transact([&](const Run&, std::vector<JournalRecord>& records) { records.push_back(std::move(record)); });
}

// The run's conversion as every program of the run has recorded it so far;
// null outside a run.
const ConversionState* conversion_now() {
  Run* run = this_run();
  if (!run) return nullptr;
  run->catch_up();
  return &run->conversion();
}

// Why the archive must be kept, or "" when it may go.
std::string reason_to_keep(const ConversionState& conversion) {
  // This test comes first because the next one reads conversion.extracted->destination.
  if (!conversion.extracted) return "it was not extracted whole";
  if (!conversion.packed ||
      std::find(conversion.packed->folders.begin(), conversion.packed->folders.end(),
                conversion.extracted->destination) == conversion.packed->folders.end())
    return "no ZIP holds what was extracted";
  struct stat zip {};
  // lstat does not follow links, so a link at the ZIP's path fails S_ISREG. A file replaced or
  // rewritten since packing has another identity.
  if (::lstat(conversion.packed->host_path.c_str(), &zip) != 0 || !S_ISREG(zip.st_mode) ||
      identity_of(zip) != conversion.packed->zip)
    return "its ZIP is no longer in place";
  return {};
}

}  // namespace

void record_conversion_begun(std::string_view archive_path) { record(conversion_begun(archive_path)); }

void record_kept_reason(std::string_view reason) { record(archive_kept_because(reason)); }

void record_code_page(std::string_view code_page) { record(names_read_in(code_page)); }

void record_archive_extracted(const struct stat& entry, const struct stat& contents,
                              const struct stat& destination) {
  // A name swapped for another file between its look-up and its opening
  // names nothing that was read.
  if (!S_ISLNK(entry.st_mode) && identity_of(entry) != identity_of(contents)) return;
  record(archive_extracted({identity_of(entry), identity_of(contents), folder_of(destination)}));
}

void record_zip_packed(const std::filesystem::path& zip_host_path, const struct stat& zip,
                       const std::vector<struct stat>& folders) {
  // The path is made absolute because the program that later checks the ZIP may have another
  // current folder.
  PackedZip packed{std::filesystem::absolute(zip_host_path).string(), identity_of(zip), {}};
  for (const struct stat& folder : folders) packed.folders.push_back(folder_of(folder));
  record(zip_packed(packed));
}

// False once the deletion is recorded, so a new file under the same name is not taken for the
// archive. After a refusal it stays true, and a later delete tries again.
bool is_archive_of_conversion(std::string_view target) {
  const ConversionState* conversion = conversion_now();
  return conversion && conversion->begun && !conversion->deleted && conversion->archive_path == target;
}

std::string delete_converted_archive(const View& view, std::string_view target) {
  const ConversionState* now = conversion_now();
  if (!now) return {};
  const ConversionState& conversion = *now;
  std::string reason = reason_to_keep(conversion);
  std::string listed = reason;  // the reason as the run's list of kept archives gives it
  if (reason.empty()) {
    // The file is compared with both identities taken at extraction: an error means the delete
    // failed, a false value that another file now has the name.
    const Result<bool> deleted =
        view.delete_file_if_same(target, conversion.extracted->entry, conversion.extracted->contents);
    if (!deleted.ok()) {
      reason = std::string(message(deleted.error));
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
  // This reason stands only if the conversion has none yet; the refusal is recorded either way.
  record(archive_kept_because(listed));
  record(archive_delete_refused());
  return std::string(target) + " kept: " + reason;
}

ConversionOutcome conversion_outcome() {
  const ConversionState* conversion = conversion_now();
  if (!conversion) return {};
  return {conversion->extracted.has_value(), conversion->packed.has_value(), conversion->deleted,
          conversion->refused, conversion->kept_reason, conversion->code_page};
}

}  // namespace dos
