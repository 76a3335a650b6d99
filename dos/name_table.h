// One directory's names with their DOS names, as short_names gives them,
// indexed for lookups and kept up to date in place where a change allows.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dos/names.h"

namespace dos {

// The names of one directory with their DOS names, sorted by host name in
// byte order, indexed for lookups. A name comes or goes in a time that grows
// with the logarithm of the folder's size, without moving the other names.
class NameTable {
 public:
  explicit NameTable(std::vector<NameEntry> sorted_entries);
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;

  // Every entry, in order; made again at the first call after a change.
  const std::vector<NameEntry>& entries() const;
  std::size_t size() const { return by_host_.size(); }
  // The entries whose host names start with `prefix`, in order.
  std::vector<NameEntry> with_host_prefix(std::string_view prefix) const;
  // The entries whose DOS names start with `prefix` (upper case), in order;
  // none when the index cannot tell (a DOS name held twice, or not in upper
  // case): the caller then walks every entry.
  std::optional<std::vector<NameEntry>> with_dos_prefix(std::string_view prefix) const;
  // The entry a typed component means: the one whose DOS name it is (upper
  // case, a final dot dropped), else the one whose host name it is exactly.
  const NameEntry* find(std::string_view component) const;
  const NameEntry* find_host(std::string_view host_name) const;
  const NameEntry* find_dos(std::string_view dos_name) const;

  // A name that comes or goes without changing any other name's alias: a
  // plain short name that no other host name shares in upper case and
  // whose stem no alias can have. False, and nothing changed, for any
  // other: the table must then be built afresh.
  bool add_alone(const std::string& host_name);
  bool remove_alone(const std::string& host_name);

  // A name that comes with a DOS name given elsewhere (a run's memory,
  // where no name's DOS name depends on another's), or goes.
  void add(const NameEntry& entry);
  void remove(const std::string& host_name);

 private:
  struct ByHost {
    using is_transparent = void;
    static std::string_view key(const NameEntry& entry) { return entry.host_name; }
    static std::string_view key(std::string_view name) { return name; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const { return key(a) < key(b); }
  };
  void drop_listing();
  void index(const NameEntry& entry);
  void unindex(const NameEntry& entry);

  std::set<NameEntry, ByHost> by_host_;
  mutable std::vector<NameEntry> entries_;  // by_host_ in order, when not stale
  mutable bool stale_ = false;
  std::map<std::string, std::string, std::less<>> host_of_dos_;  // by DOS name, in order
  std::size_t unindexed_ = 0;  // entries whose DOS name another entry holds there
  std::size_t not_upper_ = 0;  // entries whose DOS name is not all upper case
  std::unordered_set<std::string> shared_uppers_;  // plain names two host names have
};

}  // namespace dos
