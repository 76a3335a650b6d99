// Entry names in Unicode. A name that is valid UTF-8 in a header of a Unix
// archiver, or in a level 2 or 3 header, is taken as UTF-8; every other name
// is read in the archive's code page (VORNALE_CODEPAGE: 437 unless set, or
// guessed per archive from all its names). A name that does not read in
// that code page, or whose UTF-8 form is too long for a host name, keeps its
// bytes.
#pragma once

#include <string>
#include <vector>

#include "dos/code_page.h"
#include "tools/lha/archive.h"

namespace lha {

struct ArchiveCodePage {
  dos::CodePage code_page = dos::CodePage::cp437;
  // What the line about the guess says; empty when nothing was guessed.
  std::string guess_line;
};

// The code page the names of `entries` are read in.
ArchiveCodePage choose_code_page(const std::vector<Entry>& entries, const dos::CodePageSetting& setting);

// Turns the entry's name and link target into UTF-8 ("/" between folders).
// Returns "" when they read, else the note for its line; the bytes as
// stored are then kept.
std::string read_names_in_unicode(Entry& entry, dos::CodePage code_page);

}  // namespace lha
