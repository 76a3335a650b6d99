// A stand-in for the command interpreter in the program's unit tests: it
// carries out the few command forms the program issues (DIR, CD, MD, RD,
// IF EXIST ... DEL, ECHO, the conversion script) directly on a dos::View and
// records every line it is given.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dos/view.h"
#include "platform/interpreter_runner.h"

namespace test_support {

class FakeInterpreter : public platform::CommandRunner {
 public:
  explicit FakeInterpreter(dos::View& view) : view_(view) {}

  platform::CommandEnd run(std::string_view line) override;

  std::vector<std::string> lines;  // every line run, in order
  // When set, lines are only recorded, not carried out.
  bool record_only = false;

  // When set, "DIR <file spec> >FILE" writes this text instead of a listing.
  std::optional<std::string> canned_listing;
  // Redirections to these targets fail as on a full disk: the command runs,
  // nothing is left at the target, and the failed write is reported.
  std::set<std::string> full_targets;
  // DIR lines end with these failed calls, as one that could not read folders.
  std::vector<dos::HostFailure> dir_failed_calls;
  // The exit code each line ends with.
  int exit_code = 0;
  // "CD <name>" for these names does nothing, as a failed change would.
  std::set<std::string> refuse_cd;
  // Runs in place of the conversion script ("VRNBATCH").
  std::function<void()> on_script;
  // The conversion script's text each time it was run.
  std::vector<std::string> scripts;

 private:
  void dir(std::string_view spec, std::string_view target);
  void cd(std::string_view argument, std::string_view target);
  void if_exist_del(std::string_view rest);
  void write_output(std::string_view target, const std::string& text);
  platform::CommandEnd ended() const;

  dos::View& view_;
};

// The default listing layout of one directory entry: name, extension, size
// or "<DIR>", date and time in their fixed columns.
std::string listing_entry(std::string_view dos_name, bool is_directory, unsigned long size);

}  // namespace test_support
