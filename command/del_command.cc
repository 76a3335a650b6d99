// DEL and ERASE: deletes the files (never directories) that a pattern
// matches; a directory stands for all its files. "*.*" asks first.
#include <unistd.h>

#include "command/builtins.h"
#include "command/command_line.h"
#include "command/dos_paths.h"
#include "command/interpreter.h"
#include "dos/names.h"

namespace command {

namespace {

// Reads one answer line byte by byte (the rest of the input stays for the
// next reader); nothing at the end of the input.
std::optional<std::string> read_answer(int fd) {
  std::string answer;
  char c;
  while (true) {
    ssize_t got = ::read(fd, &c, 1);
    if (got <= 0) {
      if (answer.empty()) return std::nullopt;
      return answer;
    }
    if (c == '\n') return answer;
    if (c != '\r') answer.push_back(c);
  }
}

bool confirm_delete_all(Interpreter& interpreter) {
  while (true) {
    interpreter.out().text("All files in directory will be deleted!\r\nAre you sure (Y/N)?");
    interpreter.out().flush();
    auto answer = read_answer(interpreter.input_fd());
    if (!answer) {
      interpreter.out().line();
      return false;
    }
    std::string_view word = trim_blanks(*answer);
    interpreter.out().line();
    if (word.empty()) continue;
    if (word.front() == 'Y' || word.front() == 'y') return true;
    if (word.front() == 'N' || word.front() == 'n') return false;
  }
}

void report(Interpreter& interpreter, dos::Error error) {
  switch (error) {
    case dos::Error::none:
      return;
    case dos::Error::access_denied:
    case dos::Error::permission_denied:
      interpreter.message("Access denied");
      return;
    case dos::Error::invalid_drive:
      interpreter.message("Invalid drive specification");
      return;
    default:
      interpreter.message(dos::message(error));
  }
}

void delete_archive_of_conversion(Interpreter& interpreter, const std::string& path) {
  const std::string kept = interpreter.delete_guard()->delete_guarded(interpreter.view(), path);
  if (!kept.empty()) interpreter.message(kept);
}

}  // namespace

void del_command(Interpreter& interpreter, std::string_view tail) {
  std::vector<std::string_view> words;
  for (auto word : split_words(tail)) {
    auto switched = split_switches(word);
    if (!switched.switches.empty()) {
      // Asking file by file (/P) is not offered; nothing is deleted unasked.
      interpreter.message("Invalid switch - /" + switched.switches.front());
      return;
    }
    words.push_back(switched.word);
  }
  if (words.empty()) {
    interpreter.message("Required parameter missing");
    return;
  }
  if (words.size() > 1) {
    interpreter.message("Too many parameters - " + std::string(words[1]));
    return;
  }
  const dos::View& view = interpreter.view();
  std::string target(words.front());
  // The delete of the archive a run converts, however it is named: only the
  // very file that was extracted, and only once its ZIP is in place.
  dos::DeleteGuard* guard = interpreter.delete_guard();
  if (guard && guard->guards(view, target)) {
    delete_archive_of_conversion(interpreter, target);
    return;
  }

  std::string directory_text;
  std::string pattern;
  if (!dos::has_wildcards(target)) {
    auto location = view.locate(target);
    if (location.ok() && location.value.exists && location.value.is_directory) {
      directory_text = join_path(target, "");
      pattern = "*.*";
    }
  }
  if (pattern.empty()) {
    PathParts parts = split_path(target);
    directory_text = std::string(parts.directory);
    pattern = dos::to_upper_ascii(parts.name);
  }
  if (pattern.empty()) {
    interpreter.message("File not found");
    return;
  }
  if (dos::is_device_name(pattern)) return;  // deleting a device does nothing

  auto directory = locate_directory(view, directory_text);
  if (!directory.ok()) {
    report(interpreter, directory.error == dos::Error::invalid_drive ? dos::Error::invalid_drive
                                                                     : dos::Error::path_not_found);
    return;
  }
  auto entries = view.list_matching(directory.value.host_path, pattern);
  if (!entries.ok()) {
    report(interpreter, entries.error);
    return;
  }
  std::vector<dos::DirEntry> files;
  for (auto& entry : entries.value) {
    if (!entry.is_directory) files.push_back(std::move(entry));
  }
  if (matches_everything(pattern) && !confirm_delete_all(interpreter)) return;
  if (files.empty()) {
    interpreter.message("File not found");
    return;
  }
  // Every matching file is tried, in listing order; a refused one does not
  // spare the others. The files between two guarded ones go together, as
  // the listing described them.
  dos::Error refused = dos::Error::none;
  std::vector<dos::DirEntry> together;
  const auto delete_together = [&] {
    for (dos::Error error : view.delete_listed(directory_text, together)) {
      if (error != dos::Error::none && refused == dos::Error::none) refused = error;
    }
    together.clear();
  };
  for (auto& file : files) {
    const std::string path = join_path(directory_text, file.dos_name);
    if (guard && guard->guards(view, path)) {
      delete_together();
      delete_archive_of_conversion(interpreter, path);
      continue;
    }
    together.push_back(std::move(file));
  }
  delete_together();
  report(interpreter, refused);
}

}  // namespace command
