// ECHO: writes its text, or sets or shows the echo state of batch files.
#include "command/builtins.h"
#include "command/command_line.h"
#include "command/interpreter.h"
#include "dos/names.h"

namespace command {

void echo_command(Interpreter& interpreter, std::string_view tail) {
  if (!tail.empty() && !is_blank(tail.front())) {
    // "ECHO." and its kin: the glued character goes, the rest is written,
    // so "ECHO." writes an empty line.
    interpreter.out().line(tail.substr(1));
    return;
  }
  std::string_view text = tail.empty() ? tail : tail.substr(1);  // one separator
  std::string_view word = trim_blanks(text);
  if (word.empty()) {
    interpreter.out().line(interpreter.echo() ? "ECHO is on" : "ECHO is off");
    return;
  }
  std::string upper = dos::to_upper_ascii(word);
  if (upper == "OFF") {
    interpreter.set_echo(false);
  } else if (upper == "ON") {
    interpreter.set_echo(true);
  } else {
    interpreter.out().line(text);
  }
}

}  // namespace command
