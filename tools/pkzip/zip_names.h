// How an entry's name is stored in the ZIP archive so that every reader gets
// it right. Host names are UTF-8 (or bytes that are not, kept as they are):
// ASCII is stored as it is; a name that code page 437 holds as its code page
// 437 bytes, which DOS readers take, with the Info-ZIP Unicode Path field
// (0x7075) holding its UTF-8 form for the readers that know it; any other
// UTF-8 name in UTF-8 with the language-encoding flag; bytes that are not
// UTF-8 (and UTF-8 with a control byte, which libzip does not mark) as they
// are, unmarked.
#pragma once

#include <zip.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pkzip {

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

// The archive open as `fd`, opened anew by libzip for reading only (the
// descriptor stays the caller's); none, with one line in `problem`, when
// it cannot be read.
ZipArchive open_for_reading(int fd, std::string& problem);

struct ZipName {
  std::string stored;        // the bytes of the name field
  zip_flags_t flags = ZIP_FL_ENC_GUESS;  // for zip_file_add
  std::string unicode_path;  // the UTF-8 form for the 0x7075 field; "" for none
};

ZipName zip_name(std::string_view host_name);

// Adds the Unicode Path field of `name` to the entry at `index`, when it has
// one. libzip keeps that field's ID for itself, so the field goes in under a
// stand-in ID that mark_unicode_paths turns into 0x7075 once the archive is
// written. False with libzip's error set when libzip refuses the field.
bool add_unicode_path(zip_t* archive, zip_uint64_t index, const ZipName& name);

// Gives an entry the archive held before its name as zip_name stores it:
// libzip reads the Unicode Path field in place of the name and would write
// the entry back in UTF-8, which DOS readers cannot read. True when the
// entry then has a Unicode Path field to mark.
bool restore_zip_name(zip_t* archive, zip_uint64_t index, const std::string& name);

// Turns every stand-in field of the written archive (file `fd`) into a
// Unicode Path field, in place: the ID changes, nothing moves. Only fields
// that hold a Unicode Path for their header's name are changed. "" when done,
// else the reason.
std::string mark_unicode_paths(int fd);

// The archive's entries by the names they stand for: the UTF-8 of a Unicode
// Path field, else the name as stored, and a name stored unmarked in code
// page 437 by its UTF-8 reading as well (no entry is replaced by another
// that reads alike). libzip's own lookup compares names converted from code
// page 437, which misses raw names.
std::unordered_map<std::string, zip_uint64_t> entries_by_raw_name(zip_t* archive);

}  // namespace pkzip
