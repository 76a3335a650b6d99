/*
 * Turns the facts of a conversion into journal records and back into state. The builder functions
 * flatten identities into decimal text fields through the `put` overloads, and the two `apply`
 * methods read them back in the same order with the `read_` helpers. Fields carry no names, so a
 * `put` and its reader must change together. Applying the same records in journal order gives each
 * program the same state.
 */
#include "run/conversion_state.h"


namespace run {

namespace {

void put(std::vector<std::string>& fields, std::uint64_t value) { fields.push_back(std::to_string(value)); }

void put(std::vector<std::string>& fields, const dos::ObjectId& object) {
  put(fields, object.device);
  put(fields, object.inode);
}

void put(std::vector<std::string>& fields, const dos::FileIdentity& file) {
  put(fields, file.object);
  // The reader takes unsigned digits only, so signed values travel as their 64-bit pattern: -1 is
  // written as 18446744073709551615 and cast back to -1.
  put(fields, static_cast<std::uint64_t>(file.size));
  put(fields, static_cast<std::uint64_t>(file.modified_ns));
  put(fields, static_cast<std::uint64_t>(file.changed_ns));
}

void put(std::vector<std::string>& fields, const dos::FolderIdentity& folder) {
  put(fields, folder.object);
  put(fields, folder.born_ns);
}

dos::ObjectId read_object(JournalFields& read) {
  dos::ObjectId object;
  object.device = read.number();
  object.inode = read.number();
  return object;
}

dos::FileIdentity read_file_identity(JournalFields& read) {
  dos::FileIdentity file;
  file.object = read_object(read);
  file.size = static_cast<std::int64_t>(read.number());
  file.modified_ns = static_cast<std::int64_t>(read.number());
  file.changed_ns = static_cast<std::int64_t>(read.number());
  return file;
}

// Device, inode and birth time: the number of fields `put` writes for one folder.
constexpr std::size_t kFolderFields = 3;

dos::FolderIdentity read_folder_identity(JournalFields& read) {
  dos::FolderIdentity folder;
  folder.object = read_object(read);
  folder.born_ns = read.number();
  return folder;
}

}  // namespace

void ConversionState::apply(const JournalRecord& record) {
  JournalFields read(record.fields);
  switch (record.kind) {
    case 'P': {
      *this = ConversionState{};
      // Set after the reset, so nothing of the previous conversion, not even its kept reason,
      // carries over.
      begun = true;
      archive_path = read.text();
      // A path that led nowhere has one field; one that was found has six.
      if (read.left() == 0) return;
      ArchivePlace found;
      found.folder = read_object(read);
      found.host_name = read.text();
      found.file = read_object(read);
      // With a malformed place the conversion still counts as begun, only without a place.
      if (read.ok()) place = found;
      return;
    }
    case 'X': {
      if (!begun) return;
      ExtractedArchive archive;
      archive.entry = read_file_identity(read);
      archive.contents = read_file_identity(read);
      archive.destination = read_folder_identity(read);
      if (!read.ok()) return;
      extracted = archive;
      // A ZIP recorded earlier cannot hold what this extraction wrote, so a new 'Z' must follow.
      packed.reset();
      return;
    }
    case 'Z': {
      if (!extracted) return;
      PackedZip zip;
      zip.host_path = read.text();
      zip.zip = read_file_identity(read);
      while (read.ok() && read.left() >= kFolderFields) zip.folders.push_back(read_folder_identity(read));
      // One or two leftover fields are ignored, but a malformed number drops the whole record and
      // leaves any earlier `packed` as it was.
      if (read.ok()) packed = zip;
      return;
    }
    case 'D':
      deleted = begun;
      return;
    case 'R':
      refused = begun;
      return;
    case 'K':
      if (begun && kept_reason.empty()) kept_reason = read.text();
      return;
    case 'C':
      // Unlike the kept reason, a later code page replaces an earlier one.
      if (begun) code_page = read.text();
      return;
    default:
      return;
  }
}

void WorkFolderState::apply(const JournalRecord& record) {
  if (record.kind != 'W') return;
  JournalFields read(record.fields);
  const dos::FolderIdentity made = read_folder_identity(read);
  // A malformed record leaves the folder known before in force.
  if (read.ok()) folder = made;
}

JournalRecord conversion_begun(std::string_view archive_path, const std::optional<ArchivePlace>& place) {
  JournalRecord record{'P', {std::string(archive_path)}};
  if (!place) return record;
  put(record.fields, place->folder);
  record.fields.push_back(place->host_name);
  put(record.fields, place->file);
  return record;
}

JournalRecord archive_extracted(const ExtractedArchive& extracted) {
  JournalRecord record{'X', {}};
  put(record.fields, extracted.entry);
  put(record.fields, extracted.contents);
  put(record.fields, extracted.destination);
  return record;
}

JournalRecord zip_packed(const PackedZip& packed) {
  JournalRecord record{'Z', {packed.host_path}};
  put(record.fields, packed.zip);
  // The folders come last and without a count, because the reader takes groups of three until the
  // fields run out.
  for (const dos::FolderIdentity& folder : packed.folders) put(record.fields, folder);
  return record;
}

JournalRecord archive_deleted() { return {'D', {}}; }
JournalRecord archive_delete_refused() { return {'R', {}}; }
JournalRecord archive_kept_because(std::string_view reason) { return {'K', {std::string(reason)}}; }
JournalRecord names_read_in(std::string_view code_page) { return {'C', {std::string(code_page)}}; }

JournalRecord work_folder_made(const dos::FolderIdentity& folder) {
  JournalRecord record{'W', {}};
  put(record.fields, folder);
  return record;
}

}  // namespace run
