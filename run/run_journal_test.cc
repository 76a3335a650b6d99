#include "run/run_journal.h"

#include "process/child_start.h"
#include "run/run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::vector<std::string> first_fields(const std::vector<run::JournalRecord>& records) {
  std::vector<std::string> fields;
  for (const run::JournalRecord& record : records) fields.push_back(record.fields.at(0));
  return fields;
}

// Appends as a program of the run does: under the lock, after the records
// written so far.
void append(run::RunJournal& journal, const std::string& field) {
  run::RunJournal::Lock lock(journal);
  std::vector<run::JournalRecord> seen;
  journal.read_new(seen);
  journal.append({{'T', {field, std::string("\0\n any bytes", 12)}}});
}

TEST(RunJournal, ProgramsOfARunReadWhatEachOtherWroteWholeAndInOrder) {
  std::unique_ptr<run::RunJournal> journal = run::RunJournal::create();
  ASSERT_TRUE(journal);
  append(*journal, "parent");
  // Two programs at once, as separate processes.
  std::vector<pid_t> children;
  for (const char* name : {"one", "two"}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::unique_ptr<run::RunJournal> inherited = run::RunJournal::open(journal->environment_value().c_str());
      if (!inherited) ::_exit(1);
      for (int i = 0; i < 200; ++i) append(*inherited, name);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<run::JournalRecord> records;
  std::unique_ptr<run::RunJournal> reader = run::RunJournal::open(journal->environment_value().c_str());
  ASSERT_TRUE(reader);
  ASSERT_TRUE(reader->read_new(records));
  ASSERT_EQ(records.size(), 401u);
  EXPECT_EQ(records[0].fields.at(0), "parent");
  EXPECT_EQ(records[0].fields.at(1), std::string("\0\n any bytes", 12));
  const std::vector<std::string> fields = first_fields(records);
  EXPECT_EQ(std::count(fields.begin(), fields.end(), "one"), 200);
  EXPECT_EQ(std::count(fields.begin(), fields.end(), "two"), 200);
}

// A program started without exec: it writes to the run it was forked in.
int appending_entry(int, char**) {
  run::Run* run = run::this_run();
  if (run == nullptr) return 1;
  append(run->journal(), "started");
  return 0;
}

// Every descriptor but the kept ones is closed in a started program, so the
// journal reaches it only through the fork hooks the test binary sets, as
// the executable's do.
TEST(RunJournal, AProgramStartedWithoutExecKeepsTheRunsJournal) {
  run::RunScope scope;
  run::Run* run = run::this_run();
  ASSERT_NE(run, nullptr);
  const pid_t pid = process::fork_flushed();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char name[] = "started";
    char* argv[] = {name, nullptr};
    process::run_entry_in_child(appending_entry, argv, environ);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::vector<run::JournalRecord> records;
  ASSERT_TRUE(run->journal().read_new(records));
  EXPECT_EQ(first_fields(records), std::vector<std::string>{"started"});
}

TEST(RunJournal, ADescriptorThatIsNotTheNamedJournalIsIgnored) {
  std::unique_ptr<run::RunJournal> journal = run::RunJournal::create();
  ASSERT_TRUE(journal);
  const std::string fd = std::to_string(journal->descriptor());
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  for (const std::string& value :
       {fd + ":0123456789abcdef", std::string("999:") + "0", std::to_string(pipe_ends[0]) + ":1", fd, std::string("")}) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(run::RunJournal::open(value.c_str()));
  }
  EXPECT_FALSE(run::RunJournal::open(nullptr));
  EXPECT_TRUE(run::RunJournal::open(journal->environment_value().c_str()));
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

// A program killed while it holds the lock, before or after it wrote its
// records: the next writer takes the lock, and what the killed one made
// whole before it moved the records' end stays, what it did not is gone.
TEST(RunJournal, AWriterKilledHoldingTheLockLeavesItToTheNext) {
  for (const bool appended : {false, true}) {
    SCOPED_TRACE(appended);
    std::unique_ptr<run::RunJournal> journal = run::RunJournal::create();
    ASSERT_TRUE(journal);
    append(*journal, "first");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto* lock = new run::RunJournal::Lock(*journal);  // never let go
      (void)lock;
      std::vector<run::JournalRecord> seen;
      journal->read_new(seen);
      if (appended) journal->append({{'T', {"killed"}}});
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    append(*journal, "after");
    std::vector<run::JournalRecord> records;
    run::RunJournal::open(journal->environment_value().c_str())->read_new(records);
    EXPECT_EQ(first_fields(records), appended ? (std::vector<std::string>{"first", "killed", "after"})
                                              : (std::vector<std::string>{"first", "after"}));
  }
}

// What a writer killed before it moved the records' end left past it, a
// record cut short or a whole one, is never read, and the next writer
// writes over it.
TEST(RunJournal, WhatAKilledWriterLeftPastTheEndIsWrittenOver) {
  const std::string left_behind[] = {
      std::string("\x40\0\0\0T\x01", 6),                      // a length that promises more than follows
      std::string("\x0a\0\0\0T\x05\0\0\0ghost", 14),           // a whole record
      std::string("\x0a\0\0\0T\x05\0\0\0ghost\x0a\0\0\0T", 19)};  // and the start of another
  for (const std::string& bytes : left_behind) {
    SCOPED_TRACE(bytes.size());
    std::unique_ptr<run::RunJournal> journal = run::RunJournal::create();
    ASSERT_TRUE(journal);
    append(*journal, "first");
    struct stat info {};
    ASSERT_EQ(::fstat(journal->descriptor(), &info), 0);
    ASSERT_EQ(::pwrite(journal->descriptor(), bytes.data(), bytes.size(), info.st_size),
              static_cast<ssize_t>(bytes.size()));
    std::unique_ptr<run::RunJournal> other = run::RunJournal::open(journal->environment_value().c_str());
    ASSERT_TRUE(other);
    std::vector<run::JournalRecord> records;
    other->read_new(records);
    EXPECT_EQ(first_fields(records), (std::vector<std::string>{"first"}));
    append(*other, "second");
    records.clear();
    journal->read_new(records);
    EXPECT_EQ(first_fields(records), (std::vector<std::string>{"second"}));
    records.clear();
    run::RunJournal::open(journal->environment_value().c_str())->read_new(records);
    EXPECT_EQ(first_fields(records), (std::vector<std::string>{"first", "second"}));
  }
}

}  // namespace
