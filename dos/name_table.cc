#include "dos/name_table.h"

#include <algorithm>
#include <utility>

#include "dos/code_page.h"
#include "dos/host_directory.h"

namespace dos {

NameTable::NameTable(std::vector<NameEntry> sorted_entries) : entries_(std::move(sorted_entries)) {
  for (const NameEntry& entry : entries_) by_host_.insert(by_host_.end(), entry);
  for (const NameEntry& entry : entries_) {
    // The first of equal keys wins, as a scan in order finds it.
    index(entry);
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
  auto host = host_of_dos_.find(dos_name);
  return host != host_of_dos_.end() ? find_host(host->second) : nullptr;
}

const std::vector<NameEntry>& NameTable::entries() const {
  if (stale_) {
    entries_.assign(by_host_.begin(), by_host_.end());
    stale_ = false;
  }
  return entries_;
}

std::vector<NameEntry> NameTable::with_host_prefix(std::string_view prefix) const {
  std::vector<NameEntry> found;
  for (auto it = by_host_.lower_bound(prefix); it != by_host_.end() && it->host_name.starts_with(prefix); ++it)
    found.push_back(*it);
  return found;
}

std::optional<std::vector<NameEntry>> NameTable::with_dos_prefix(std::string_view prefix) const {
  if (unindexed_ != 0 || not_upper_ != 0) return std::nullopt;
  std::vector<NameEntry> found;
  for (auto it = host_of_dos_.lower_bound(prefix); it != host_of_dos_.end() && it->first.starts_with(prefix); ++it)
    found.push_back(*find_host(it->second));
  std::sort(found.begin(), found.end(),
            [](const NameEntry& a, const NameEntry& b) { return a.host_name < b.host_name; });
  return found;
}

const NameEntry* NameTable::find_host(std::string_view host_name) const {
  auto it = by_host_.find(host_name);
  return it != by_host_.end() ? &*it : nullptr;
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
  if (!by_host_.insert({host_name, upper}).second) return false;
  index({host_name, upper});
  drop_listing();
  return true;
}

bool NameTable::remove_alone(const std::string& host_name) {
  std::string upper = dos_letters(host_name);
  const NameEntry* entry = find_host(host_name);
  if (!entry || entry->dos_name != upper || !stands_alone(upper) || shared_uppers_.count(upper))
    return false;
  unindex(*entry);
  by_host_.erase(by_host_.find(host_name));
  drop_listing();
  return true;
}

void NameTable::add(const NameEntry& entry) {
  if (!by_host_.insert(entry).second) return;
  index(entry);
  drop_listing();
}

void NameTable::remove(const std::string& host_name) {
  const NameEntry* entry = find_host(host_name);
  if (!entry) return;
  unindex(*entry);
  by_host_.erase(by_host_.find(host_name));
  drop_listing();
}

namespace {

bool all_upper(std::string_view dos_name) {
  return std::all_of(dos_name.begin(), dos_name.end(),
                     [](char c) { return dos_upper(static_cast<unsigned char>(c)) == static_cast<unsigned char>(c); });
}

}  // namespace

// The first entry of a DOS name holds it in the index; the others are only
// counted.
void NameTable::index(const NameEntry& entry) {
  if (!host_of_dos_.emplace(entry.dos_name, entry.host_name).second) ++unindexed_;
  if (!all_upper(entry.dos_name)) ++not_upper_;
}

void NameTable::unindex(const NameEntry& entry) {
  auto held = host_of_dos_.find(entry.dos_name);
  if (held != host_of_dos_.end() && held->second == entry.host_name) {
    host_of_dos_.erase(held);
  } else {
    --unindexed_;
  }
  if (!all_upper(entry.dos_name)) --not_upper_;
}

// The listing is made again when asked for: a folder of thousands of names
// is not copied for each name that comes or goes.
void NameTable::drop_listing() {
  stale_ = true;
  std::vector<NameEntry>().swap(entries_);
}

}  // namespace dos
