/*
 * Carries out the command lines a test's program issues by calling a dos::View directly, so no
 * real interpreter is started. Each line is recorded first, then split at its redirection and
 * matched by its leading words to a handler. Handlers change the view's folders and files or write
 * text to the redirection target, while the public fields let a test force failures. The view is
 * shared with the program under test, so changes made here show up there at once.
 */
#include "tests/support/fake_interpreter.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "dos/directory_cache.h"
#include "dos/listing_columns.h"
#include "dos/text_file.h"

namespace test_support {
namespace {

// Trims spaces only. The empty() test must come first, since front() and back() are undefined on
// an empty view.
std::string_view strip(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// substr clamps its length, so a text shorter than the prefix compares unequal instead of
// throwing.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Splits "words >FILE" into the words and the redirection target.
std::pair<std::string_view, std::string_view> split_redirection(std::string_view line) {
  // Cuts at the first '>': "DIR *.LZH >OUT.TXT" gives "DIR *.LZH" and "OUT.TXT". Both results
  // point into the caller's line, so they must not outlive it.
  std::size_t arrow = line.find('>');
  if (arrow == std::string_view::npos) return {strip(line), {}};
  return {strip(line.substr(0, arrow)), strip(line.substr(arrow + 1))};
}

}  // namespace

std::string listing_entry(std::string_view dos_name, bool is_directory, unsigned long size) {
  std::string base(dos_name), extension;
  // Splits at the first dot, so "README.MD" becomes "README" and "MD" in separate columns. The "."
  // and ".." entries stay whole, as they would otherwise leave an empty base name.
  std::size_t dot = dos_name.find('.');
  if (dot != std::string_view::npos && dos_name != "." && dos_name != "..") {
    base = dos_name.substr(0, dot);
    extension = dos_name.substr(dot + 1);
  }
  // The interpreter's columns, with a fixed date and time.
  namespace columns = dos::listing_columns;
  const int stem = static_cast<int>(columns::kStemWidth);
  const int extension_width = static_cast<int>(columns::kExtensionWidth);
  char line[64];
  if (is_directory) {
    std::snprintf(line, sizeof line, "%-*s %-*s%s 12-21-91  10:02a", stem, base.c_str(), extension_width,
                  extension.c_str(), std::string(columns::kDirectoryField).c_str());
  } else {
    std::snprintf(line, sizeof line, "%-*s %-*s%*lu 12-20-91   9:41p", stem, base.c_str(), extension_width,
                  extension.c_str(), static_cast<int>(columns::kSizeWidth), size);
  }
  return line;
}

// Carries only the configured exit code; DIR adds its failed calls to the result itself.
platform::CommandEnd FakeInterpreter::ended() const {
  platform::CommandEnd end;
  end.code = exit_code;
  return end;
}

platform::CommandEnd FakeInterpreter::run(std::string_view line) {
  lines.emplace_back(line);
  if (record_only) return ended();
  auto [words, target] = split_redirection(line);
  // Tested before the dispatch, so a line with such a target returns here with code 1, whatever
  // exit_code holds. The target is matched exactly as spelled in the line.
  if (!target.empty() && full_targets.count(std::string(target))) {
    view_.delete_file(target);
    const dos::Result<dos::Location> where = view_.locate(target);
    platform::CommandEnd end;
    end.code = 1;
    end.failed_write = dos::HostFailure{where.ok() ? where.value.host_path.string() : std::string(target), ENOSPC};
    return end;
  }
  // The bare word or the word with a space is required, so "DIRX" falls through to the exception
  // below. Matching is case-sensitive.
  if (words == "DIR" || starts_with(words, "DIR ")) {
    dir(strip(words.substr(3)), target);
    platform::CommandEnd end = ended();
    end.failed_calls = dir_failed_calls;
    return end;
  } else if (words == "CD" || starts_with(words, "CD ")) {
    cd(strip(words.substr(2)), target);
  } else if (starts_with(words, "MD ")) {
    view_.make_directory(strip(words.substr(3)));
  } else if (starts_with(words, "RD ")) {
    view_.remove_directory(strip(words.substr(3)));
  } else if (starts_with(words, "IF EXIST ")) {
    // "IF EXIST " is nine characters long, so "IF EXIST A.TMP DEL A.TMP" hands over "A.TMP DEL
    // A.TMP".
    if_exist_del(words.substr(9));
  } else if (words == "ECHO" || starts_with(words, "ECHO ")) {
    // Its text would go to the screen, which the fake does not draw.
  } else if (words == "VRNBATCH") {
    // The script is read before on_script runs, so the hook may change or delete it without
    // altering the recorded text. If it cannot be opened, an empty text is recorded, keeping one
    // entry per run.
    auto fd = view_.open_for_reading("VRNBATCH.BAT");
    std::string text;
    if (fd.ok()) {
      dos::TextReader reader(fd.value);
      while (!reader.at_end()) text += reader.read_line().value + "\r\n";
    }
    scripts.push_back(text);
    if (on_script) {
      on_script();
      // It stands for the script's programs: their changes are told as an
      // interpreter tells them, at their end.
      view_.folder_cache().programs_ended();
    }
  } else {
    // An unsupported command form stops the test here instead of passing as a success.
    throw std::runtime_error("fake interpreter: unknown line " + std::string(line));
  }
  return ended();
}

void FakeInterpreter::write_output(std::string_view target, const std::string& text) {
  // Without a redirection the text would go to the screen, so it is dropped.
  if (target.empty()) return;
  auto fd = view_.open_for_writing(target);
  if (!fd.ok()) return;
  dos::TextWriter writer(fd.value);
  writer.write_text(text);
  writer.close();
}

void FakeInterpreter::dir(std::string_view spec, std::string_view target) {
  // A plain DIR ignores the canned text and still lists the current folder. Without canned text
  // the spec filters nothing.
  if (canned_listing && !spec.empty()) {
    write_output(target, *canned_listing);
    return;
  }
  // The output file exists before the listing is taken, as with a real
  // redirection.
  write_output(target, "");
  std::string text = " Volume in drive C has no label\r\n Directory of " +
                     view_.current_directory() + "\r\n\r\n";
  text += listing_entry(".", true, 0) + "\r\n" + listing_entry("..", true, 0) + "\r\n";
  auto entries = view_.list_directory(view_.host_current_directory());
  int count = 0;
  for (const dos::DirEntry& entry : entries.value) {
    text += listing_entry(entry.dos_name, entry.is_directory, entry.size) + "\r\n";
    ++count;
  }
  text += "        " + std::to_string(count) + " file(s)          0 bytes\r\n";
  text += "                      1000 bytes free\r\n";
  write_output(target, text);
}

void FakeInterpreter::cd(std::string_view argument, std::string_view target) {
  if (argument.empty()) {
    write_output(target, view_.current_directory() + "\r\n");
    return;
  }
  // A refused change still ends with exit_code, so a caller notices it only by checking the
  // current directory.
  if (refuse_cd.count(std::string(argument))) return;
  view_.change_directory(argument);
}

void FakeInterpreter::if_exist_del(std::string_view rest) {
  // Only the tested pattern is used: everything matching it is deleted, and the words after DEL
  // are not read.
  std::size_t space = rest.find(' ');
  std::string pattern(rest.substr(0, space));
  auto found = view_.find(pattern);
  if (found.ok() && !found.value.empty()) view_.delete_matching(pattern);
}

}  // namespace test_support
