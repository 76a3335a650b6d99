// The memory of DOS names a folder cache is made with, by which the views
// reading through it name folders. Outside a run
// none is kept (NoNameMemory): a folder is named as short_names names it.
// Within a run each host name of a folder keeps the DOS name the run first
// gave it, in every program of the run; the run's library keeps that memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos/identity.h"
#include "dos/names.h"

namespace dos {

// A folder by its identity on the host.
using FolderId = ObjectId;

class NameMemory {
 public:
  virtual ~NameMemory() = default;

  // Which memory names folders now; 0: none does, and the other calls are
  // not made. A change forgets every table named so far.
  virtual std::uint64_t which() = 0;
  // True when the memory has names of `folder`.
  virtual bool knows(const FolderId& folder) = 0;
  // The DOS names of `host_names` (sorted, in that order), remembered.
  virtual std::vector<NameEntry> name(const FolderId& folder, const std::vector<std::string>& host_names) = 0;
  // The host name a new file or folder of `dos_name` (upper case, no final
  // dot) takes in `folder`, remembered.
  virtual std::string host_name_for_new(const FolderId& folder, const std::string& dos_name) = 0;
  // `folder` was removed: a folder made later may get its identity.
  virtual void forget(const FolderId& folder) = 0;
};

// No memory: every folder named afresh.
class NoNameMemory final : public NameMemory {
 public:
  std::uint64_t which() override { return 0; }
  bool knows(const FolderId&) override { return false; }
  std::vector<NameEntry> name(const FolderId&, const std::vector<std::string>& host_names) override {
    return short_names(host_names);
  }
  std::string host_name_for_new(const FolderId&, const std::string& dos_name) override { return dos_name; }
  void forget(const FolderId&) override {}
};

}  // namespace dos
