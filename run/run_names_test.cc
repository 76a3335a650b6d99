#include "run/run_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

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

}  // namespace
