// What the programs of a run record about the conversion under way, so that
// the delete of its archive removes the very file that was extracted, and
// only once the ZIP that holds its contents is in place:
//   'P' the program begins a conversion of an archive path (as the script
//       names it), with where that path was found: the folder, the host
//       name and the file (a link itself);
//   'X' LHA.EXE extracted an archive whole: the file's identity as it was
//       read, and the folder it went into;
//   'Z' PKZIP.EXE put a ZIP in place: its host path and identity, and the
//       folders it packed;
//   'D' the archive was deleted; 'R' its delete was refused;
//   'K' why the archive is kept, in the words of the tool or check that
//       kept it (the first one of a conversion counts);
//   'C' the code page LHA.EXE read the archive's names in.
// Each record after a 'P' belongs to that conversion. Apart from them:
//   'W' the program made its work folder (~VRN) for the next archive: the
//       folder's identity, by which LHA.EXE knows it as the run's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/identity.h"
#include "dos/view.h"
#include "run/run_journal.h"

namespace run {

// Where the archive's path led when its conversion began.
struct ArchivePlace {
  dos::ObjectId folder;
  std::string host_name;
  dos::ObjectId file;  // the name's own file (a link itself)
  bool operator==(const ArchivePlace&) const = default;
};

struct ExtractedArchive {
  dos::FileIdentity entry;     // the name's own file (a link itself)
  dos::FileIdentity contents;  // what was read
  dos::FolderIdentity destination;
};

struct PackedZip {
  std::string host_path;
  dos::FileIdentity zip;
  std::vector<dos::FolderIdentity> folders;
};

struct ConversionState {
  bool begun = false;
  std::string archive_path;
  std::optional<ArchivePlace> place;  // none when the path led nowhere
  std::optional<ExtractedArchive> extracted;
  std::optional<PackedZip> packed;  // only a ZIP packed after the extraction
  bool deleted = false;
  bool refused = false;
  std::string kept_reason;  // "" until a program says why it keeps the archive
  std::string code_page;    // "437", ...; "" until LHA.EXE says

  void apply(const JournalRecord& record);
};

// The work folder the run made last; none before the first.
struct WorkFolderState {
  std::optional<dos::FolderIdentity> folder;

  void apply(const JournalRecord& record);
};

JournalRecord conversion_begun(std::string_view archive_path, const std::optional<ArchivePlace>& place);
JournalRecord archive_extracted(const ExtractedArchive& extracted);
JournalRecord zip_packed(const PackedZip& packed);
JournalRecord archive_deleted();
JournalRecord archive_delete_refused();
JournalRecord archive_kept_because(std::string_view reason);
JournalRecord names_read_in(std::string_view code_page);
JournalRecord work_folder_made(const dos::FolderIdentity& folder);

}  // namespace run
