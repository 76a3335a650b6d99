// What PKZIP.EXE would decide when a run packs an archive's extracted tree
// into the ZIP archive there already, told beforehand by the packer's own
// rule (name_conflict.h) without extracting or writing anything.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/lha/archive.h"
#include "tools/pkzip/name_conflict.h"

namespace vornale {

struct MergeForecast {
  std::optional<pkzip::NameConflict> conflict;  // the packer would refuse the merge on these names
  std::string not_updated;  // else why it would leave the ZIP untouched, one line; "" when it merges
};

// `entries` are those of `archive` with their names as the extractor puts
// them: UTF-8 (link targets too), "/" between folders, a folder's ending in
// "/". The ZIP at `zip_host_path` is only read; a file or link of the
// archive held under its very name is compared byte for byte.
MergeForecast forecast_merge(const std::string& zip_host_path, const lha::Archive& archive,
                             const std::vector<lha::Entry>& entries);

}  // namespace vornale
