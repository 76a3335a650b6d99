// Extracting and testing: every entry that the patterns select is decoded
// and checked against its CRC and, when extracting, put in place below the
// destination. One output line per entry, then a summary line.
#pragma once

#include <string>
#include <vector>

#include "dos/code_page.h"
#include "tools/lha/archive.h"
#include "tools/lha/dest_tree.h"
#include "tools/lha/output.h"

namespace lha {

struct RunSummary {
  int done = 0;          // entries extracted (or tested) whole and checked
  int failed = 0;        // entries refused or failed
  bool damaged = false;  // the archive itself is unreadable past some point
  dos::CodePage code_page = dos::CodePage::cp437;  // the one the names were read in
  // Why the archive cannot be taken whole, "" when it can: the first entry
  // that failed ("CRC error in DOCS/A.TXT"), the damage, or "interrupted".
  std::string failure;
};

// With `dest` null the entries are only tested. `keep_folders` false puts
// every file directly into the destination (command e).
// Names are read in the code page `code_pages` gives.
RunSummary extract_entries(Archive& archive, DestTree* dest, bool keep_folders,
                           const std::vector<std::string>& patterns,
                           const dos::CodePageSetting& code_pages, Output& out);

// 0 only when nothing failed; 1 for failed entries; 2 for a damaged archive.
int exit_code(const RunSummary& summary);

}  // namespace lha
