// Whether entries packed into an existing ZIP archive would meet the
// archive's own where an extraction puts them: two names of one key (see
// name_key.h), or a file or link where the other side has a folder, named or
// implied by a path below it. PKZIP.EXE updates an archive by this rule, and
// whoever must tell beforehand can ask it the same way.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pkzip {

enum class NameKind { file, folder, link };

// An entry by the name readers give it: for one held, as zip_entry_names
// decodes it; for one to add, name_as_read of the name it is packed under.
struct EntryName {
  std::string name;  // UTF-8 (or bytes that no reading turns into UTF-8); a folder's may end in "/"
  NameKind kind = NameKind::file;
};

// The entries of the ZIP archive open as `fd` (only read; the descriptor
// stays the caller's), in the archive's order, named as readers name them:
// UTF-8 when the entry is flagged so, else the UTF-8 of its Unicode Path
// field, else its name read in code page 437. Nothing, with one line in
// `problem`, when the archive cannot be read.
std::optional<std::vector<EntryName>> zip_entry_names(int fd, std::string& problem);

// The name readers will give an entry PKZIP.EXE packs under `host_name`.
std::string name_as_read(std::string_view host_name);

// An entry to add and one held that an extraction puts on one place.
struct NameMeeting {
  std::size_t held = 0;     // index in the held names
  std::size_t added = 0;    // index in the added names
  bool same_place = false;  // one key; else a file or link meets a folder
};

// Every meeting of `added` with `held`, in the order of `added`.
std::vector<NameMeeting> name_meetings(const std::vector<EntryName>& held, const std::vector<EntryName>& added);

struct NameConflict {
  std::string held;   // as in the held names
  std::string added;  // as in the added names
};

// The first meeting that is not the same entry: two folders of one key are,
// so are two files (or two links) of one key whose contents
// `same_contents(held index, added index)` finds alike. Nothing when none.
std::optional<NameConflict> find_name_conflict(
    const std::vector<EntryName>& held, const std::vector<EntryName>& added,
    const std::function<bool(std::size_t, std::size_t)>& same_contents);

}  // namespace pkzip
