/*
 * Names host files in DOS form, and new DOS files in host form, from what the journal's alias
 * records have told so far. The two naming methods are const: they read folders_ and append a
 * record for what they chose, and the memory changes only when records come back through apply. A
 * caller therefore has them applied before it names again in that folder, or the next answer
 * ignores the last.
 */
#include "run/alias_memory.h"


namespace run {

namespace {

// Cuts at the first dot, or keeps the whole name when there is none: "LONGNA~1.ZIP" gives
// "LONGNA~1".
std::string dos_stem_of(const std::string& dos_name) { return dos_name.substr(0, dos_name.find('.')); }

}  // namespace

const AliasMemory::Folder AliasMemory::kNoFolder;

void put_folder(std::vector<std::string>& fields, const dos::FolderId& folder) {
  fields.push_back(std::to_string(folder.device));
  fields.push_back(std::to_string(folder.inode));
}

// Braces fix the order of the two reads, device and then inode as put_folder wrote them; arguments
// of an ordinary call would have no fixed order.
dos::FolderId read_folder(JournalFields& read) { return {read.number(), read.number()}; }

JournalRecord AliasMemory::alias_record(const dos::FolderId& folder, const std::string& host_name,
                                        const std::string& dos_name) {
  JournalRecord record{'A', {}};
  put_folder(record.fields, folder);
  record.fields.push_back(host_name);
  record.fields.push_back(dos_name);
  return record;
}

JournalRecord AliasMemory::folder_gone(const dos::FolderId& folder) {
  JournalRecord record{'F', {}};
  put_folder(record.fields, folder);
  return record;
}

// The first record of a host name or a DOS name wins: the writers read
// every record before they add one, so a second one is never written.
void AliasMemory::apply(const JournalRecord& record) {
  if (record.kind != 'A' && record.kind != 'F') return;
  JournalFields read(record.fields);
  const dos::FolderId id = read_folder(read);
  if (!read.ok()) return;
  if (record.kind == 'F') {
    // Departed names are forgotten too, so the same identity starts from nothing if it returns.
    folders_.erase(id);
    return;
  }
  if (record.kind != 'A' || record.fields.size() != 4) return;
  const std::string& host = record.fields[2];
  const std::string& dos_name = record.fields[3];
  Folder& folder = folders_[id];
  // Testing both directions keeps the two maps inverse to each other, and a record applied again
  // changes nothing.
  if (folder.dos_of_host.count(host) || folder.host_of_dos.count(dos_name)) return;
  folder.dos_of_host.emplace(host, dos_name);
  folder.host_of_dos.emplace(dos_name, host);
  auto [smallest, added] = folder.smallest_host_of_stem.emplace(dos_stem_of(dos_name), host);
  // Keeping the smallest by byte order makes the sibling independent of the order in which records
  // arrive.
  if (!added && host < smallest->second) smallest->second = host;
  folder.held.hold(host, dos_name);
}

std::vector<dos::NameEntry> AliasMemory::name(const dos::FolderId& id, const std::vector<std::string>& host_names,
                                         std::vector<JournalRecord>& records) const {
  auto known = folders_.find(id);
  const Folder& folder = known != folders_.end() ? known->second : kNoFolder;
  std::vector<dos::NameEntry> entries;
  entries.reserve(host_names.size());
  std::vector<std::string> arrivals;
  std::vector<std::size_t> places;
  for (const std::string& host : host_names) {
    auto held = folder.dos_of_host.find(host);
    entries.push_back({host, held != folder.dos_of_host.end() ? held->second : std::string()});
    if (held == folder.dos_of_host.end()) {
      arrivals.push_back(host);
      places.push_back(entries.size() - 1);
    }
  }
  if (arrivals.empty()) return entries;
  std::vector<dos::NameEntry> named = dos::short_names_beside(arrivals, folder.held);
  // Equal names are neighbours because the input is sorted, so one look back finds a repeat; the
  // move below empties dos_name only, never the host_name compared here.
  for (std::size_t i = 0; i < named.size(); ++i) {
    // A name given twice is recorded once.
    if (i == 0 || named[i].host_name != named[i - 1].host_name)
      records.push_back(alias_record(id, named[i].host_name, named[i].dos_name));
    entries[places[i]].dos_name = std::move(named[i].dos_name);
  }
  return entries;
}

std::string AliasMemory::host_name_for_new(const dos::FolderId& id, const std::string& dos_name,
                                           std::vector<JournalRecord>& records) const {
  auto known = folders_.find(id);
  const Folder& folder = known != folders_.end() ? known->second : kNoFolder;
  if (auto held = folder.host_of_dos.find(dos_name); held != folder.host_of_dos.end()) return held->second;
  // Names that have left the folder still count as taken, since dos_of_host keeps them.
  auto free = [&](const std::string& host) { return !host.empty() && !folder.dos_of_host.count(host); };
  std::string chosen;
  auto sibling = folder.smallest_host_of_stem.find(dos_stem_of(dos_name));
  // With "foo.lzh~" held as FOO~1.LZH, a new FOO~1.ZIP shares the stem FOO~1 and becomes
  // "foo.zip"; if that is taken, the loop tries "foo (2).zip", then "foo (3).zip".
  const std::string base =
      sibling != folder.smallest_host_of_stem.end() ? dos::host_name_after(dos_name, sibling->second)
                                                    : dos::host_form(dos_name);
  if (free(base)) {
    chosen = base;
  } else {
    for (int number = 2; chosen.empty(); ++number) {
      std::string candidate = dos::numbered_host_name(base, number);
      if (free(candidate)) chosen = std::move(candidate);
    }
  }
  records.push_back(alias_record(id, chosen, dos_name));
  return chosen;
}

}  // namespace run
