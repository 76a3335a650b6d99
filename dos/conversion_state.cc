/*
 * Turns the steps of a conversion into journal records and replays such records into a
 * ConversionState. A record is a one-letter kind and a list of text fields without names, so the
 * functions that write them and apply must agree on the order. Replay depends on order too: 'P'
 * opens a conversion, 'X' needs it open, and 'Z' needs an 'X' before it.
 */
#include "dos/conversion_state.h"


namespace dos {

namespace {

void put(std::vector<std::string>& fields, std::uint64_t value) { fields.push_back(std::to_string(value)); }

void put(std::vector<std::string>& fields, const FileIdentity& file) {
  put(fields, file.device);
  put(fields, file.inode);
  put(fields, static_cast<std::uint64_t>(file.size));
  // A time before 1970 is negative: -1 is written as 18446744073709551615, and read_file_identity
  // casts it back.
  put(fields, static_cast<std::uint64_t>(file.modified_ns));
}

FileIdentity read_file_identity(JournalFields& read) {
  FileIdentity file;
  file.device = read.number();
  file.inode = read.number();
  file.size = static_cast<std::int64_t>(read.number());
  file.modified_ns = static_cast<std::int64_t>(read.number());
  return file;
}

}  // namespace

void ConversionState::apply(const JournalRecord& record) {
  JournalFields read(record.fields);
  switch (record.kind) {
    // A new conversion starts from nothing, so no result or reason of the previous one carries
    // over.
    case 'P':
      *this = ConversionState{};
      begun = true;
      archive_path = read.text();
      return;
    case 'X': {
      if (!begun) return;
      ExtractedArchive archive;
      archive.entry = read_file_identity(read);
      archive.contents = read_file_identity(read);
      archive.destination = read_folder(read);
      // A record with bad fields is dropped whole, leaving the earlier extraction in place.
      if (!read.ok()) return;
      extracted = archive;
      // A ZIP packed before this extraction does not vouch for it; a new 'Z' must follow.
      packed.reset();
      return;
    }
    case 'Z': {
      if (!extracted) return;
      PackedZip zip;
      zip.host_path = read.text();
      zip.zip = read_file_identity(read);
      while (read.ok() && read.left() >= 2) zip.folders.push_back(read_folder(read));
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
      // The first reason wins: after "A" and then "B", kept_reason is still "A". The code page
      // below takes the latest instead.
      if (begun && kept_reason.empty()) kept_reason = read.text();
      return;
    case 'C':
      if (begun) code_page = read.text();
      return;
    default:
      return;
  }
}

JournalRecord conversion_begun(std::string_view archive_path) {
  return {'P', {std::string(archive_path)}};
}

JournalRecord archive_extracted(const ExtractedArchive& extracted) {
  JournalRecord record{'X', {}};
  put(record.fields, extracted.entry);
  put(record.fields, extracted.contents);
  put_folder(record.fields, extracted.destination);
  return record;
}

JournalRecord zip_packed(const PackedZip& packed) {
  JournalRecord record{'Z', {packed.host_path}};
  put(record.fields, packed.zip);
  for (const FolderId& folder : packed.folders) put_folder(record.fields, folder);
  return record;
}

JournalRecord archive_deleted() { return {'D', {}}; }
JournalRecord archive_delete_refused() { return {'R', {}}; }
JournalRecord archive_kept_because(std::string_view reason) { return {'K', {std::string(reason)}}; }
JournalRecord names_read_in(std::string_view code_page) { return {'C', {std::string(code_page)}}; }

}  // namespace dos
