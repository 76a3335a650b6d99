// The run this process belongs to: its journal and what the records say so
// far, the DOS names given (AliasMemory), the conversion under way
// (ConversionState) and the work folder made last (WorkFolderState). The program starts a run (RunScope); each program it
// starts finds it through VORNALE_RUN, or inherits it across a fork.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "process/child_start.h"
#include "run/alias_memory.h"
#include "run/conversion_state.h"
#include "run/run_journal.h"

namespace run {

class Run {
 public:
  explicit Run(std::unique_ptr<RunJournal> journal);

  // Which run of this process it is: each one made gets its own (from 1).
  std::uint64_t serial() const { return serial_; }

  RunJournal& journal() { return *journal_; }
  const AliasMemory& aliases() const { return aliases_; }
  const ConversionState& conversion() const { return conversion_; }
  const WorkFolderState& work_folder() const { return work_folder_; }

  // Takes every record written since the last look, lets `change` see the
  // state and give records of its own, then appends those under the
  // journal's lock and takes them too. No record is lost to a change made
  // at the same time by another program of the run: `change` is made again
  // on the newer state when records came before the lock was taken, so it
  // may be called twice, and must give its records afresh each time.
  void transact(const std::function<void(const Run&, std::vector<JournalRecord>&)>& change);
  // Takes the records written since the last look.
  void catch_up();

 private:
  void take(std::vector<JournalRecord>& records);

  std::unique_ptr<RunJournal> journal_;
  std::uint64_t serial_;
  AliasMemory aliases_;
  ConversionState conversion_;
  WorkFolderState work_folder_;
};

// The run of this process, or null outside one.
Run* this_run();
// Its journal's descriptor, which every program started keeps; -1 outside a run.
int run_descriptor();
// The hooks by which every program started keeps the journal open.
process::ForkHooks fork_hooks();

// The program's run: a new journal, named in the environment for the
// programs it starts, from construction to destruction. Without one (the
// host could not make it) the run goes on as outside a run.
class RunScope {
 public:
  RunScope();
  ~RunScope();
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  std::unique_ptr<Run> run_;
};

}  // namespace run
