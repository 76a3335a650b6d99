#include "dos/conversion_state.h"

#include <charconv>

namespace dos {

namespace {

void put(std::vector<std::string>& fields, std::uint64_t value) { fields.push_back(std::to_string(value)); }

void put(std::vector<std::string>& fields, const FileIdentity& file) {
  put(fields, file.device);
  put(fields, file.inode);
  put(fields, static_cast<std::uint64_t>(file.size));
  put(fields, static_cast<std::uint64_t>(file.modified_ns));
}

void put(std::vector<std::string>& fields, const FolderId& folder) {
  put(fields, folder.device);
  put(fields, folder.inode);
}

// Reads the fields in order; any field that is not a number fails it.
class FieldReader {
 public:
  explicit FieldReader(const std::vector<std::string>& fields) : fields_(fields) {}
  bool ok() const { return ok_; }
  std::size_t left() const { return fields_.size() - at_; }

  std::uint64_t number() {
    std::uint64_t value = 0;
    if (at_ >= fields_.size()) {
      ok_ = false;
      return 0;
    }
    const std::string& text = fields_[at_++];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    ok_ = ok_ && error == std::errc() && end == text.data() + text.size();
    return value;
  }
  std::string text() {
    if (at_ >= fields_.size()) {
      ok_ = false;
      return {};
    }
    return fields_[at_++];
  }
  FileIdentity file() {
    FileIdentity file;
    file.device = number();
    file.inode = number();
    file.size = static_cast<std::int64_t>(number());
    file.modified_ns = static_cast<std::int64_t>(number());
    return file;
  }
  FolderId folder() {
    FolderId folder;
    folder.device = number();
    folder.inode = number();
    return folder;
  }

 private:
  const std::vector<std::string>& fields_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

void ConversionState::apply(const JournalRecord& record) {
  FieldReader read(record.fields);
  switch (record.kind) {
    case 'P':
      *this = ConversionState{};
      begun = true;
      archive_path = read.text();
      return;
    case 'X': {
      if (!begun) return;
      ExtractedArchive archive;
      archive.entry = read.file();
      archive.contents = read.file();
      archive.destination = read.folder();
      if (!read.ok()) return;
      extracted = archive;
      packed.reset();
      return;
    }
    case 'Z': {
      if (!extracted) return;
      PackedZip zip;
      zip.host_path = read.text();
      zip.zip = read.file();
      while (read.ok() && read.left() >= 2) zip.folders.push_back(read.folder());
      if (read.ok()) packed = zip;
      return;
    }
    case 'D':
      deleted = begun;
      return;
    case 'R':
      refused = begun;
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
  put(record.fields, extracted.destination);
  return record;
}

JournalRecord zip_packed(const PackedZip& packed) {
  JournalRecord record{'Z', {packed.host_path}};
  put(record.fields, packed.zip);
  for (const FolderId& folder : packed.folders) put(record.fields, folder);
  return record;
}

JournalRecord archive_deleted() { return {'D', {}}; }
JournalRecord archive_delete_refused() { return {'R', {}}; }

}  // namespace dos
