// The floors of the house: each folder's DEPS table names the folders whose
// headers its code may include, and an include of any other folder fails
// here, test code included, as does a circle of folders the tables allow.
// A line "test FOLDER" of a table is for the folder's *_test.cc files only.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct Table {
  std::set<std::string> all;        // for every file of the folder
  std::set<std::string> test_only;  // for its *_test.cc files
};

bool is_code(const fs::path& file) { return file.extension() == ".cc" || file.extension() == ".h"; }

bool is_test_code(const fs::path& file) { return file.filename().string().ends_with("_test.cc"); }

Table read_table(const fs::path& file) {
  Table table;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string first, second;
    if (!(words >> first)) continue;
    if (first == "test" && words >> second) {
      table.test_only.insert(second);
    } else {
      table.all.insert(first);
    }
  }
  return table;
}

// The folders of the tree that hold code, by their path from `root`; build
// folders and hidden ones are not the tree's.
std::map<std::string, std::vector<fs::path>> code_by_folder(const fs::path& root) {
  std::map<std::string, std::vector<fs::path>> folders;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name.starts_with(".") || (it.depth() == 0 && name.starts_with("build")))) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && is_code(it->path())) {
      folders[it->path().parent_path().lexically_relative(root).generic_string()].push_back(it->path());
    }
  }
  return folders;
}

// A circle of folders that the tables' entries for all code allow, as
// "a -> b -> a", or "" when there is none: the floors must stay floors.
std::string circle_of(const std::map<std::string, Table>& tables) {
  std::map<std::string, int> state;  // 1: on the path walked, 2: done
  std::vector<std::string> path;
  std::string found;
  std::function<void(const std::string&)> visit = [&](const std::string& folder) {
    state[folder] = 1;
    path.push_back(folder);
    const auto table = tables.find(folder);
    if (table != tables.end()) {
      for (const std::string& next : table->second.all) {
        if (!found.empty()) break;
        if (state[next] == 1) {
          for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) found += *it + " -> ";
          found += next;
        } else if (state[next] == 0) {
          visit(next);
        }
      }
    }
    path.pop_back();
    state[folder] = 2;
  };
  for (const auto& [folder, table] : tables) {
    if (found.empty() && state[folder] == 0) visit(folder);
  }
  return found;
}

// Every include of the tree that its folder's table does not allow, every
// table missing or naming a folder that is not there, and a circle the
// tables allow, one line each.
std::vector<std::string> layering_faults(const fs::path& root) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*\"([^\"]+)\")");
  std::vector<std::string> faults;
  std::map<std::string, Table> tables;
  for (const auto& [folder, files] : code_by_folder(root)) {
    const fs::path table_file = root / folder / "DEPS";
    if (!fs::exists(table_file)) {
      faults.push_back(folder + "/ has code but no DEPS table");
      continue;
    }
    const Table& table = tables[folder] = read_table(table_file);
    for (const std::set<std::string>* entries : {&table.all, &table.test_only}) {
      for (const std::string& entry : *entries) {
        if (!fs::is_directory(root / entry)) faults.push_back(folder + "/DEPS names " + entry + ", no folder");
      }
    }
    for (const fs::path& file : files) {
      const std::string shown = file.lexically_relative(root).generic_string();
      std::ifstream in(file);
      std::smatch match;
      for (std::string line; std::getline(in, line);) {
        if (!std::regex_search(line, match, kInclude)) continue;
        const std::string header = match[1];
        if (!fs::exists(root / header)) {
          faults.push_back(shown + ": \"" + header + "\" is not a path from the top of the tree");
          continue;
        }
        const std::string from = fs::path(header).parent_path().generic_string();
        if (from == folder || table.all.count(from) ||
            (is_test_code(file) && table.test_only.count(from))) {
          continue;
        }
        faults.push_back(shown + ": \"" + header + "\" is not allowed by " + folder + "/DEPS");
      }
    }
  }
  if (const std::string circle = circle_of(tables); !circle.empty()) {
    faults.push_back("the tables allow a circle: " + circle);
  }
  return faults;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(Layering, EveryIncludeOfTheTreeIsAllowedByItsFoldersTable) {
  const std::vector<std::string> faults = layering_faults(VORNALE_SOURCE_DIR);
  EXPECT_TRUE(faults.empty()) << joined(faults);
}

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

TEST(Layering, FindsEveryKindOfFault) {
  test_support::TempDir tree;
  const fs::path root = tree.path();
  write(root / "low/low.h", "#pragma once\n");
  write(root / "low/DEPS", "# nothing\n");
  write(root / "high/high.h", "#include \"low/low.h\"\n#include \"high/high.h\"\n");
  write(root / "high/high.cc", "#include \"helpers/fake.h\"\n#include \"high.h\"\n");
  write(root / "high/high_test.cc", "#include \"helpers/fake.h\"\n");
  write(root / "high/DEPS", "low  # the floor below\ntest helpers\ngone\n");
  write(root / "helpers/fake.h", "#include \"high/high.h\"\n");
  write(root / "low/low.cc", "  #  include \"high/high.h\"\n");
  write(root / "build/made.cc", "#include \"high/high.h\"\n");
  write(root / "side/side.h", "#pragma once\n");
  write(root / "side/DEPS", "other\n");
  write(root / "other/other.h", "#pragma once\n");
  write(root / "other/DEPS", "side\n");

  std::vector<std::string> faults = layering_faults(root);
  std::sort(faults.begin(), faults.end());
  EXPECT_EQ(faults, (std::vector<std::string>{
                        "helpers/ has code but no DEPS table",
                        "high/DEPS names gone, no folder",
                        "high/high.cc: \"helpers/fake.h\" is not allowed by high/DEPS",
                        "high/high.cc: \"high.h\" is not a path from the top of the tree",
                        "low/low.cc: \"high/high.h\" is not allowed by low/DEPS",
                        "the tables allow a circle: other -> side -> other",
                    }));
}

}  // namespace
