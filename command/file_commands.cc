// TYPE, REN and COPY of a single file.
#include <unistd.h>

#include "command/builtins.h"
#include "command/command_line.h"
#include "command/dos_paths.h"
#include "command/interpreter.h"
#include "dos/full_io.h"
#include "dos/names.h"
#include "dos/unique_fd.h"

namespace command {

namespace {

// The names of a tail in their order, without switches. A word of which split_switches leaves
// nothing is skipped, so callers can take words[0] and words[1] as the first and second name
// wherever switches stand.
std::vector<std::string_view> plain_words(std::string_view tail) {
  std::vector<std::string_view> words;
  for (auto word : split_words(tail)) {
    auto switched = split_switches(word);
    if (!switched.word.empty()) words.push_back(switched.word);
  }
  return words;
}

}  // namespace

void type_command(Interpreter& interpreter, std::string_view tail) {
  auto words = plain_words(tail);
  if (words.empty()) {
    interpreter.message("Required parameter missing");
    return;
  }
  if (dos::has_wildcards(words.front())) {
    interpreter.message("Invalid filename or file not found");
    return;
  }
  auto opened = interpreter.view().open_for_reading(words.front());
  if (!opened.ok()) {
    interpreter.message(opened.error == dos::Error::access_denied ? "Access denied"
                                                                  : "File not found");
    return;
  }
  // Owns the descriptor from here on, so it is closed however the loop ends.
  const dos::UniqueFd closer(opened.value);
  char buffer[8192];
  while (true) {
    ssize_t got = ::read(opened.value, buffer, sizeof buffer);
    if (got <= 0) break;
    std::string_view bytes(buffer, static_cast<std::size_t>(got));
    // 0x1A marks the end of a DOS text. For "ab", 0x1A, "cd" end_mark is 2: "ab" is written and
    // the loop stops. Without a mark find gives npos, substr takes the whole chunk, and reading
    // goes on.
    std::size_t end_mark = bytes.find('\x1a');
    interpreter.out().text(bytes.substr(0, end_mark));
    if (end_mark != std::string_view::npos) break;
  }
}

void ren_command(Interpreter& interpreter, std::string_view tail) {
  auto words = plain_words(tail);
  if (words.size() < 2) {
    interpreter.message("Required parameter missing");
    return;
  }
  // The new name must be bare: "B.TXT" has an empty directory part, but "\ARC\B.TXT" and "D:B.TXT"
  // do not, so REN is never asked to move a file.
  if (split_path(words[1]).directory.size() > 0) {
    interpreter.message("Invalid parameter");
    return;
  }
  if (interpreter.view().rename(words[0], words[1]) != dos::Error::none) {
    interpreter.message("Duplicate file name or file not found");
  }
}

void copy_command(Interpreter& interpreter, std::string_view tail) {
  auto words = plain_words(tail);
  if (words.empty()) {
    interpreter.message("Required parameter missing");
    return;
  }
  const dos::View& view = interpreter.view();
  std::string_view source = words[0];
  if (dos::has_wildcards(source)) {
    interpreter.message("File not found");
    return;
  }
  std::string source_name(split_path(source).name);
  // With one name the target is the source's last part in the current directory: "COPY \ARC\X.LZH"
  // writes X.LZH there.
  std::string target = words.size() > 1 ? std::string(words[1]) : source_name;
  auto target_location = view.locate(target);
  // An existing directory as target takes the source's name: C:\DEST becomes C:\DEST\B.TXT. The
  // location is looked up again because the check for copying onto itself needs that of the final
  // file.
  if (target_location.ok() && target_location.value.exists && target_location.value.is_directory) {
    target = join_path(target, source_name);
    target_location = view.locate(target);
  }
  auto source_location = view.locate(source);
  // Settled before the target is opened, so a missing source neither creates nor empties a file.
  if (!source_location.ok() || !source_location.value.exists ||
      source_location.value.is_directory) {
    interpreter.message("File not found - " + std::string(source));
    interpreter.out().line("        0 file(s) copied");
    return;
  }
  // Host paths are compared, not the typed text, so "COPY B.TXT C:\WORK\B.TXT" from C:\WORK is
  // caught too. This must come before open_for_writing, which would empty the file about to be
  // read.
  if (target_location.ok() && target_location.value.host_path == source_location.value.host_path) {
    interpreter.message("File cannot be copied onto itself");
    interpreter.out().line("        0 file(s) copied");
    return;
  }
  auto input = view.open_for_reading(source);
  if (!input.ok()) {
    interpreter.message("File not found - " + std::string(source));
    return;
  }
  const dos::UniqueFd input_closer(input.value);
  auto output = view.open_for_writing(target);
  if (!output.ok()) {
    interpreter.message(output.error == dos::Error::access_denied ? "Access denied"
                                                                  : "File creation error");
    interpreter.out().line("        0 file(s) copied");
    return;
  }
  const dos::UniqueFd output_closer(output.value);
  char buffer[65536];
  while (true) {
    ssize_t got = ::read(input.value, buffer, sizeof buffer);
    bool read_failed = got < 0;
    if (got == 0) break;
    // The failed read is tested first: a got of -1 cast to size_t would be a huge length, and ||
    // keeps write_all from being reached with it.
    if (read_failed ||
        !dos::write_all(output.value, std::string_view(buffer, static_cast<std::size_t>(got)))) {
      // No half copy is left behind under the target's name.
      view.delete_file(target);
      interpreter.message(read_failed ? "Read fault" : "Insufficient disk space");
      interpreter.out().line("        0 file(s) copied");
      return;
    }
  }
  interpreter.out().line("        1 file(s) copied");
}

}  // namespace command
