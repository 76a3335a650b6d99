// SET and PATH: the interpreter's environment, passed to every program it
// starts. PATH holds DOS or host folders (command/path_list.h), shown as set.
#include "command/builtins.h"
#include "command/command_line.h"
#include "command/interpreter.h"
#include "dos/names.h"

namespace command {

void set_command(Interpreter& interpreter, std::string_view tail) {
  std::string_view text = trim_leading_blanks(tail);
  if (trim_blanks(text).empty()) {
    for (const auto& entry : interpreter.environment().entries()) interpreter.out().line(entry);
    return;
  }
  std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    // "SET NAME": DOS shows nothing for a name without "=".
    interpreter.message("Syntax error");
    return;
  }
  std::string name = dos::to_upper_ascii(trim_blanks(text.substr(0, equals)));
  if (name.empty()) {
    interpreter.message("Syntax error");
    return;
  }
  interpreter.environment().set(name, text.substr(equals + 1));
}

void path_command(Interpreter& interpreter, std::string_view tail) {
  std::string_view text = trim_blanks(tail);
  if (!text.empty() && text.front() == '=') text = trim_blanks(text.substr(1));
  if (text.empty()) {
    auto path = interpreter.environment().get("PATH");
    if (path && !path->empty()) {
      interpreter.out().line("PATH=" + *path);
    } else {
      interpreter.out().line("No Path");
    }
    return;
  }
  interpreter.environment().set("PATH", text == ";" ? std::string_view{} : text);
}

}  // namespace command
