// The same conversions with the bundled programs (the interpreter run in the
// program's process, the tools in a fork) and with copies of them, which are
// exec'd: every byte a user sees or keeps is the same both ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/e2e_sandbox.h"

namespace conversion_e2e {
namespace {

using test_support::write_file;

// The run's length is the one thing allowed to differ.
std::string without_duration(const std::string& text) {
  static const std::regex duration("apr\u00e8s +[0-9]+ secondes");
  return std::regex_replace(text, duration, "apr\u00e8s N secondes");
}

std::uint16_t le16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// A folder made while extracting takes the time of that moment, and the ZIP
// keeps it: the time fields of folder entries (names ending in "/") are
// blanked, local and central headers alike.
std::string without_folder_times(std::string zip) {
  struct Header {
    const char* signature;
    std::size_t time_at, name_length_at, extra_length_at, name_at;
  };
  const Header headers[] = {{"PK\x03\x04", 10, 26, 28, 30}, {"PK\x01\x02", 12, 28, 30, 46}};
  for (const Header& header : headers) {
    for (std::size_t at = zip.find(header.signature); at != std::string::npos && at + header.name_at <= zip.size();
         at = zip.find(header.signature, at + 4)) {
      const std::size_t name_length = le16(zip, at + header.name_length_at);
      const std::size_t extra_length = le16(zip, at + header.extra_length_at);
      const std::size_t name_end = at + header.name_at + name_length;
      if (name_length == 0 || name_end + extra_length > zip.size() || zip[name_end - 1] != '/') continue;
      zip.replace(at + header.time_at, 4, 4, '\0');
      zip.replace(name_end, extra_length, extra_length, '\0');
    }
  }
  return zip;
}

struct Seen {
  int exit_code;
  std::string out, err;
  std::vector<std::string> screen_rows, screen_attributes;
  int cursor_row, cursor_column;
  Tree files;
};

struct Scene {
  const char* name;
  int exit_code;  // 3 when an archive stays unconverted
  std::vector<std::string> args;
  const char* folder;  // where vornale starts, under the drive
  std::function<void(const fs::path& drive)> make;
};

class BothWays : public ConversionEndToEnd {
 protected:
  Seen run_scene(const Scene& scene, const fs::path& comspec,
                 const std::map<std::string, std::string>& env) {
    for (const auto& entry : fs::directory_iterator(drive())) fs::remove_all(entry.path());
    scene.make(drive());
    const RunResult result = run(scene.args, drive() / scene.folder, comspec, env);
    Seen seen{result.process.exit_code, without_duration(result.process.out),
              result.process.err, {}, {}, 0, 0, snapshot(drive())};
    for (auto& [name, content] : seen.files) {
      const std::string tail = name.size() > 4 ? name.substr(name.size() - 4) : "";
      if (tail == ".ZIP" || tail == ".zip") content = without_folder_times(content);
    }
    if (result.screen) {
      for (int row = 1; row <= 25; ++row) seen.screen_rows.push_back(without_duration(result.screen->line(row)));
      seen.screen_attributes = result.screen->attributes;
      seen.cursor_row = result.screen->cursor_row;
      seen.cursor_column = result.screen->cursor_column;
    }
    return seen;
  }
};

TEST_F(BothWays, BundledAndExecdProgramsLeaveTheSameOutputScreenFilesAndExitCode) {
  // Copies of the one executable are other files: each of them is exec'd.
  const fs::path copies = scratch() / "copies";
  fs::create_directory(copies);
  for (const char* program : {"COMMAND.COM", "LHA.EXE", "PKZIP.EXE"}) {
    fs::copy_file(test_support::bin_dir() / program, copies / program);
  }
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const std::map<std::string, std::string> exec_env = {{"PATH", copies.string() + ":" + path}};

  const Archives& archives = Archives::get();
  const std::vector<Scene> scenes = {
      {"flat", 0, {"*.LZH"}, "", [&](const fs::path& d) {
         write_file(d / "ONE.LZH", archives.one());
         write_file(d / "long name.lzh", archives.long_names());
       }},
      {"folders", 0, {"NEST.LZH"}, "WORK", [&](const fs::path& d) {
         fs::create_directory(d / "WORK");
         write_file(d / "WORK" / "NEST.LZH", archives.nested());
       }},
      {"failing", 3, {"*.LZH"}, "", [&](const fs::path& d) {
         write_file(d / "A1.LZH", archives.one());
         write_file(d / "B2.LZH", archives.corrupt());
         write_file(d / "C3.LZH", archives.nested());
       }},
      {"/N", 0, {"*.LZH", "/N"}, "", [&](const fs::path& d) {
         write_file(d / "ONE.LZH", archives.one());
         write_file(d / "NEST.LZH", archives.nested());
       }},
      {"/S", 3, {"*.LZH/S"}, "", [&](const fs::path& d) {
         fs::create_directories(d / "SUB" / "DEEP");
         write_file(d / "ONE.LZH", archives.one());
         write_file(d / "SUB" / "NEST.LZH", archives.nested());
         write_file(d / "SUB" / "DEEP" / "BAD.LZH", archives.corrupt());
       }},
  };
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    const Seen bundled = run_scene(scene, {}, {});
    const Seen execd = run_scene(scene, copies / "COMMAND.COM", exec_env);
    EXPECT_EQ(bundled.exit_code, scene.exit_code);
    EXPECT_EQ(bundled.exit_code, execd.exit_code);
    EXPECT_EQ(bundled.out, execd.out);
    EXPECT_EQ(bundled.err, execd.err);
    EXPECT_EQ(bundled.screen_rows, execd.screen_rows);
    EXPECT_EQ(bundled.screen_attributes, execd.screen_attributes);
    EXPECT_EQ(bundled.cursor_row, execd.cursor_row);
    EXPECT_EQ(bundled.cursor_column, execd.cursor_column);
    EXPECT_EQ(bundled.files, execd.files);
    EXPECT_FALSE(bundled.screen_rows.empty());
  }
}

}  // namespace
}  // namespace conversion_e2e
