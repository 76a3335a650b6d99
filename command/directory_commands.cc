// CD, MD and RD over the DOS view.
#include "command/builtins.h"

#include <cerrno>

#include "command/command_line.h"
#include "command/interpreter.h"
#include "dos/names.h"

namespace command {

namespace {

// Exactly two characters pass, an ASCII letter and a colon: "c:" does, while "C:\" and "C:ARC" do
// not, so CD treats those as directories to change to.
bool is_drive_only(std::string_view word) {
  return word.size() == 2 && word[1] == ':' &&
         ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'));
}

// The one path argument of CD, MD and RD; "CD\" and "CD.." glue it on.
std::string_view path_argument(std::string_view tail) {
  // Words after the first are ignored. A blank tail gives an empty path, which CD takes as a
  // request to show the directory and MD and RD refuse.
  auto words = split_words(tail);
  return words.empty() ? std::string_view{} : words.front();
}

}  // namespace

void cd_command(Interpreter& interpreter, std::string_view tail) {
  std::string_view path = path_argument(tail);
  dos::View& view = interpreter.view();
  if (path.empty()) {
    interpreter.out().line(view.current_directory());
    return;
  }
  if (is_drive_only(path)) {
    char drive = dos::to_upper_ascii(path.substr(0, 1))[0];
    // "CD D:" reports the directory of D without moving there. The drive is looked up first, so an
    // unknown letter gets the message instead of reaching current_directory.
    if (!view.drives().find(drive)) {
      interpreter.message("Invalid drive specification");
      return;
    }
    interpreter.out().line(view.current_directory(drive));
    return;
  }
  dos::Error error = view.change_directory(path);
  if (error == dos::Error::invalid_drive) {
    interpreter.message("Invalid drive specification");
  } else if (error != dos::Error::none) {
    interpreter.message("Invalid directory");
  }
}

void md_command(Interpreter& interpreter, std::string_view tail) {
  std::string_view path = path_argument(tail);
  if (path.empty()) {
    interpreter.message("Required parameter missing");
    return;
  }
  dos::Error error = interpreter.view().make_directory(path);
  // Read directly after the call, before another host call can overwrite errno. note_failed_call
  // keeps this value only when it maps back to the same dos::Error.
  const int host_errno = errno;
  if (error != dos::Error::none) interpreter.note_failed_call(path, error, host_errno);
  if (error == dos::Error::invalid_drive) {
    interpreter.message("Invalid drive specification");
  } else if (error != dos::Error::none) {
    interpreter.message("Unable to create directory");
  }
}

void rd_command(Interpreter& interpreter, std::string_view tail) {
  std::string_view path = path_argument(tail);
  if (path.empty()) {
    interpreter.message("Required parameter missing");
    return;
  }
  dos::Error error = interpreter.view().remove_directory(path);
  // A wrong drive has its own message; every other failure shares the two-line one below.
  if (error == dos::Error::invalid_drive) {
    interpreter.message("Invalid drive specification");
  } else if (error != dos::Error::none) {
    interpreter.message("Invalid path, not directory,\r\nor directory not empty");
  }
}

}  // namespace command
