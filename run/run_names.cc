/*
 * Looks up the current run afresh on each call and answers from its aliases. With no run, the
 * answers fall back to plain short names, the name unchanged, or nothing done. Calls that give or
 * drop names run inside transact, whose callback fills the records of the change.
 */
#include "run/run_names.h"

namespace run {

std::uint64_t RunNames::which() {
  Run* now = run();
  return now ? now->serial() : 0;
}

bool RunNames::knows(const dos::FolderId& folder) {
  Run* now = run();
  return now && now->aliases().knows(folder);
}

std::vector<dos::NameEntry> RunNames::name(const dos::FolderId& folder, const std::vector<std::string>& host_names) {
  Run* now = run();
  if (!now) return dos::short_names(host_names);
  std::vector<dos::NameEntry> entries;
  now->transact([&](const Run& run, std::vector<JournalRecord>& records) {
    entries = run.aliases().name(folder, host_names, records);
  });
  return entries;
}

std::string RunNames::host_name_for_new(const dos::FolderId& folder, const std::string& dos_name) {
  Run* now = run();
  if (!now) return dos_name;
  std::string host_name;
  now->transact([&](const Run& run, std::vector<JournalRecord>& records) {
    host_name = run.aliases().host_name_for_new(folder, dos_name, records);
  });
  return host_name;
}

void RunNames::forget(const dos::FolderId& folder) {
  Run* now = run();
  if (!now) return;
  // The forgetting is itself passed on as a record; no alias is erased here directly.
  now->transact([&](const Run&, std::vector<JournalRecord>& records) {
    records.push_back(AliasMemory::folder_gone(folder));
  });
}

RunNames& process_run_names() {
  static RunNames names;
  return names;
}

}  // namespace run
