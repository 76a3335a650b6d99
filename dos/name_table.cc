#include "dos/name_table.h"

#include <algorithm>
#include <utility>

#include "dos/host_directory.h"

namespace dos {

NameTable::NameTable(std::vector<NameEntry> sorted_entries) : entries_(std::move(sorted_entries)) {
  host_of_dos_.reserve(entries_.size());
  for (const NameEntry& entry : entries_) {
    // The first of equal keys wins, as a scan in order finds it.
    host_of_dos_.emplace(entry.dos_name, entry.host_name);
    // A host name whose plain upper case went to another one.
    std::string upper = dos_letters(entry.host_name);
    if (upper != entry.dos_name && is_plain_short_name(upper)) shared_uppers_.insert(std::move(upper));
  }
}

const NameEntry* NameTable::find(std::string_view component) const {
  if (const NameEntry* entry = find_dos(normal_component(component))) return entry;
  return find_host(component);
}

const NameEntry* NameTable::find_dos(std::string_view dos_name) const {
  auto host = host_of_dos_.find(std::string(dos_name));
  return host != host_of_dos_.end() ? find_host(host->second) : nullptr;
}

// The entries are sorted by host name.
const NameEntry* NameTable::find_host(std::string_view host_name) const {
  auto it = std::lower_bound(
      entries_.begin(), entries_.end(), host_name,
      [](const NameEntry& entry, std::string_view name) { return entry.host_name < name; });
  return it != entries_.end() && it->host_name == host_name ? &*it : nullptr;
}

namespace {

// Every alias stem is some basis without "~", then "~" and a number.
bool may_be_alias_stem(std::string_view stem) {
  std::size_t tilde = stem.find('~');
  if (tilde == std::string_view::npos || tilde + 1 == stem.size()) return false;
  return std::all_of(stem.begin() + tilde + 1, stem.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A plain name without an alias's stem shows as itself, and nothing else
// depends on it, unless another host name has the same upper case.
bool stands_alone(const std::string& upper) {
  return is_plain_short_name(upper) && !may_be_alias_stem(upper.substr(0, upper.find('.')));
}

}  // namespace

bool NameTable::add_alone(const std::string& host_name) {
  std::string upper = dos_letters(host_name);
  // Another host name of this upper case would hold it as its DOS name.
  if (!stands_alone(upper) || host_of_dos_.count(upper)) return false;
  auto it = std::lower_bound(
      entries_.begin(), entries_.end(), host_name,
      [](const NameEntry& entry, const std::string& name) { return entry.host_name < name; });
  if (it != entries_.end() && it->host_name == host_name) return false;
  entries_.insert(it, {host_name, upper});
  host_of_dos_.emplace(std::move(upper), host_name);
  return true;
}

bool NameTable::remove_alone(const std::string& host_name) {
  std::string upper = dos_letters(host_name);
  const NameEntry* entry = find_host(host_name);
  if (!entry || entry->dos_name != upper || !stands_alone(upper) || shared_uppers_.count(upper))
    return false;
  entries_.erase(entries_.begin() + (entry - entries_.data()));
  host_of_dos_.erase(upper);
  return true;
}

void NameTable::add(const NameEntry& entry) {
  auto it = std::lower_bound(
      entries_.begin(), entries_.end(), entry.host_name,
      [](const NameEntry& held, const std::string& name) { return held.host_name < name; });
  if (it != entries_.end() && it->host_name == entry.host_name) return;
  entries_.insert(it, entry);
  host_of_dos_.emplace(entry.dos_name, entry.host_name);
}

void NameTable::remove(const std::string& host_name) {
  const NameEntry* entry = find_host(host_name);
  if (!entry) return;
  auto held = host_of_dos_.find(entry->dos_name);
  if (held != host_of_dos_.end() && held->second == host_name) host_of_dos_.erase(held);
  entries_.erase(entries_.begin() + (entry - entries_.data()));
}

}  // namespace dos
