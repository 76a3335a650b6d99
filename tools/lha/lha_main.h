// LHA.EXE from its arguments to its exit code.
//
//   LHA x ARCHIVE [DEST\] [PATTERN...]   extract with the stored folders
//   LHA e ARCHIVE [DEST\] [PATTERN...]   extract every file into DEST itself
//   LHA l ARCHIVE [PATTERN...]           list: sizes, method, date, name
//   LHA t ARCHIVE [PATTERN...]           decode everything, check the CRCs
//
// Paths are DOS paths, resolved through the DOS view. ARCHIVE without an
// extension is also looked for as ARCHIVE.LZH. DEST (the argument ending in
// "\" or "/", default the current directory) is made when missing, one level.
// Entries keep their names as stored, in their case; they are never written
// over anything already there: a name taken already (ignoring case, as DOS
// sees it) is refused, and so are names that would leave DEST, device names,
// names with control bytes, and links. One line per entry, then a summary,
// on standard output (usage errors on standard error).
//
// Exit codes: 0 when every selected entry was extracted (or tested) whole
// and checked; 1 when any entry failed or was refused; 2 for a usage error
// or an archive that is missing, unreadable or damaged.
#pragma once

#include <string>
#include <vector>

namespace lha {

int lha_main(const std::vector<std::string>& args);

}  // namespace lha
