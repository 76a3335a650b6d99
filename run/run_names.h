// The run's memory of names as the DOS view and its folder cache ask it
// (dos/name_memory.h): the names the run's journal holds, and each name
// given recorded there for every program of the run.
#pragma once

#include "dos/name_memory.h"
#include "run/run.h"

namespace run {

class RunNames final : public dos::NameMemory {
 public:
  // The names of this process's run, whichever it is at each look; none
  // outside a run.
  RunNames() = default;
  // The names of `run` alone.
  explicit RunNames(Run& run) : fixed_(&run) {}

  std::uint64_t which() override;
  bool knows(const dos::FolderId& folder) override;
  std::vector<dos::NameEntry> name(const dos::FolderId& folder, const std::vector<std::string>& host_names) override;
  std::string host_name_for_new(const dos::FolderId& folder, const std::string& dos_name) override;
  void forget(const dos::FolderId& folder) override;

 private:
  Run* run() const { return fixed_ ? fixed_ : this_run(); }

  Run* fixed_ = nullptr;
};

// The names of this process's run, which the programs' views are given.
RunNames& process_run_names();

}  // namespace run
