// A run's memory of the DOS names it has given. For every folder the run
// has listed, each host name keeps the DOS name it had when the run first
// saw it, the names gone since included: a name that comes later is named
// beside all of them, so that no alias ever names a second file in one run,
// and a name that comes back takes its old DOS name again. The memory
// follows the run's journal ('A' and 'F' records), so every program of the
// run gives the same names.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dos/identity.h"
#include "dos/name_memory.h"
#include "dos/names.h"
#include "run/run_journal.h"

namespace run {

// A folder as two fields of a journal record, written and read back.
void put_folder(std::vector<std::string>& fields, const dos::FolderId& folder);
dos::FolderId read_folder(JournalFields& read);

class AliasMemory {
 public:
  // Takes an alias record ('A') or a folder's end ('F'); others pass.
  void apply(const JournalRecord& record);
  bool knows(const dos::FolderId& folder) const { return folders_.count(folder) > 0; }

  // The DOS names of `host_names` (sorted, in that order): a name the folder
  // had keeps its DOS name, the others are named beside every name it had.
  // A folder not seen yet is named as short_names names it. The records of
  // the names given here are appended to `records`.
  std::vector<dos::NameEntry> name(const dos::FolderId& folder, const std::vector<std::string>& host_names,
                              std::vector<JournalRecord>& records) const;

  // The host name a file or folder created under `dos_name` (upper case, no
  // final dot) takes: the name that held it before in this run, else the
  // spelling of a sibling of the same DOS stem that was never a name of the
  // folder, else "stem (2).ext" and on, so that it never takes a spelling
  // that looks like an alias; with no sibling, `dos_name` itself. The record
  // is appended to `records`.
  std::string host_name_for_new(const dos::FolderId& folder, const std::string& dos_name,
                                std::vector<JournalRecord>& records) const;

  static JournalRecord alias_record(const dos::FolderId& folder, const std::string& host_name,
                                    const std::string& dos_name);
  static JournalRecord folder_gone(const dos::FolderId& folder);

 private:
  struct Folder {
    std::unordered_map<std::string, std::string> dos_of_host;
    std::unordered_map<std::string, std::string> host_of_dos;
    std::map<std::string, std::string> smallest_host_of_stem;  // by DOS stem
    dos::NamesHeld held;
  };
  std::map<dos::FolderId, Folder> folders_;
  static const Folder kNoFolder;  // one the run has not listed: it holds no name
};

}  // namespace run
