#include "run/run_names.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dos/directory_cache.h"
#include "run/run.h"
#include "tests/support/fake_disk.h"

namespace {

namespace fs = std::filesystem;
using test_support::FakeDisk;
using test_support::random_name;
using test_support::same_entries;

// Within a run, two programs (each its own cache, one watching and one
// reading afresh, with journals of their own over one file) give every
// name the same DOS name; a name keeps it while the folder changes, no two
// names share one, and a newcomer never takes one another name had.
TEST(RunNames, InARunEveryNameKeepsItsDosNameInEveryProgram) {
  std::unique_ptr<run::RunJournal> created = run::RunJournal::create();
  ASSERT_TRUE(created);
  const std::string named = created->environment_value();
  run::Run first_run(std::move(created));
  run::Run second_run(run::RunJournal::open(named.c_str()));
  FakeDisk watching(true), reading(false);
  run::RunNames first_names(first_run), second_names(second_run);
  dos::DirectoryCache first(watching, first_names), second(reading, second_names);
  const fs::path dir = "/d";
  std::mt19937 random(17);
  std::map<std::string, std::string> held;  // every name the run gave, gone ones too
  for (int step = 0; step < 400; ++step) {
    const std::string name = random_name(random);
    for (FakeDisk* disk : {&watching, &reading}) {
      if (step % 3 == 2) disk->remove(dir, name);
      else disk->add(dir, name);
    }
    dos::DirectoryCache& looking = step % 2 ? first : second;
    auto names = looking.names(dir);
    ASSERT_TRUE(names.ok());
    std::set<std::string> shown;
    for (const dos::NameEntry& entry : names.value->entries()) {
      SCOPED_TRACE(entry.host_name);
      EXPECT_TRUE(shown.insert(entry.dos_name).second) << "given twice: " << entry.dos_name;
      auto [before, added] = held.emplace(entry.host_name, entry.dos_name);
      EXPECT_EQ(before->second, entry.dos_name);
      if (added) {
        for (const auto& [host, dos_name] : held)
          EXPECT_TRUE(host == entry.host_name || dos_name != entry.dos_name) << "had by " << host;
      }
    }
    auto other = (step % 2 ? second : first).names(dir);
    ASSERT_TRUE(other.ok());
    EXPECT_TRUE(same_entries(other.value->entries(), names.value->entries())) << "step " << step;
  }
}

// Two programs of a run naming newcomers of one folder at the same time:
// each writes the names it gives after every record written before, so no
// DOS name is ever recorded for two names.
TEST(RunNames, ProgramsNamingOneFolderAtOnceNeverGiveOneDosNameTwice) {
  std::unique_ptr<run::RunJournal> created = run::RunJournal::create();
  ASSERT_TRUE(created);
  const std::string named = created->environment_value();
  const dos::FolderId folder{3, 9};
  std::vector<pid_t> children;
  for (const char* suffix : {"a", "b"}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::unique_ptr<run::RunJournal> journal = run::RunJournal::open(named.c_str());
      if (!journal) ::_exit(1);
      run::Run program(std::move(journal));
      run::RunNames names(program);
      for (int i = 0; i < 150; ++i) names.name(folder, {"long name " + std::to_string(i) + suffix + ".txt"});
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<run::JournalRecord> records;
  ASSERT_TRUE(created->read_new(records));
  std::set<std::string> hosts, dos_names;
  for (const run::JournalRecord& record : records) {
    ASSERT_EQ(record.kind, 'A');
    ASSERT_EQ(record.fields.size(), 4u);
    EXPECT_TRUE(hosts.insert(record.fields[2]).second) << "named twice: " << record.fields[2];
    EXPECT_TRUE(dos_names.insert(record.fields[3]).second) << "given twice: " << record.fields[3];
  }
  EXPECT_EQ(hosts.size(), 300u);
}

}  // namespace
