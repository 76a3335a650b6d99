// LHA l: one line per entry (original size, packed size, method, date,
// name) and a total line. Nothing is decoded.
#pragma once

#include <string>
#include <vector>

#include "dos/code_page.h"
#include "tools/lha/archive.h"
#include "tools/lha/output.h"

namespace lha {

// 0, or 2 when the archive turns out damaged.
int list_entries(Archive& archive, const std::vector<std::string>& patterns,
                 const dos::CodePageSetting& code_pages, Output& out);

}  // namespace lha
