#include "run/run.h"

#include <atomic>
#include <cstdlib>

#include "process/child_start.h"

namespace run {

namespace {

constexpr const char* kVariable = "VORNALE_RUN";

// The run a RunScope of this process started, else the one the
// environment names (looked up once).
struct ThisRun {
  Run* started = nullptr;
  std::unique_ptr<Run> inherited;
  bool looked = false;
};

ThisRun& this_run_state() {
  static ThisRun state;
  return state;
}

}  // namespace

Run::Run(std::unique_ptr<RunJournal> journal) : journal_(std::move(journal)) {
  static std::atomic<std::uint64_t> made{0};
  serial_ = ++made;
}

void Run::take(std::vector<JournalRecord>& records) {
  for (const JournalRecord& record : records) {
    aliases_.apply(record);
    conversion_.apply(record);
    work_folder_.apply(record);
  }
}

void Run::catch_up() {
  std::vector<JournalRecord> records;
  journal_->read_new(records);
  take(records);
}

// The change is first made on the records read without the lock: most give
// nothing to write, and need no lock. Records to write are written under
// it, after the change is made again if records came in between.
void Run::transact(const std::function<void(const Run&, std::vector<JournalRecord>&)>& change) {
  catch_up();
  std::vector<JournalRecord> records;
  change(*this, records);
  if (records.empty()) return;
  RunJournal::Lock lock(*journal_);
  std::vector<JournalRecord> came;
  journal_->read_new(came);
  if (!came.empty()) {
    take(came);
    records.clear();
    change(*this, records);
  }
  // Unwritten, the records still hold in this process.
  journal_->append(records);
  take(records);
}

Run* this_run() {
  ThisRun& state = this_run_state();
  if (state.started) return state.started;
  if (!state.looked) {
    state.looked = true;
    if (std::unique_ptr<RunJournal> journal = RunJournal::open(std::getenv(kVariable)))
      state.inherited = std::make_unique<Run>(std::move(journal));
  }
  return state.inherited.get();
}

int run_descriptor() {
  Run* run = this_run();
  return run ? run->journal().descriptor() : -1;
}

process::ForkHooks fork_hooks() { return {nullptr, nullptr, run_descriptor}; }

RunScope::RunScope() {
  std::unique_ptr<RunJournal> journal = RunJournal::create();
  ThisRun& state = this_run_state();
  state.looked = true;  // a run inside another one is a run of its own
  if (!journal) {
    ::unsetenv(kVariable);
    return;
  }
  ::setenv(kVariable, journal->environment_value().c_str(), 1);
  run_ = std::make_unique<Run>(std::move(journal));
  state.started = run_.get();
}

RunScope::~RunScope() {
  ThisRun& state = this_run_state();
  if (state.started == run_.get()) state.started = nullptr;
  if (run_) ::unsetenv(kVariable);
}

}  // namespace run
