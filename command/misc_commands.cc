// VER, EXIT and PAUSE.
#include <unistd.h>

#include "command/builtins.h"
#include "command/interpreter.h"

namespace command {

void ver_command(Interpreter& interpreter, std::string_view) {
  interpreter.out().line();
  interpreter.out().line("VORNALE DOS Version 5.00");
  interpreter.out().line();
}

void exit_command(Interpreter& interpreter, std::string_view) { interpreter.request_exit(); }

void pause_command(Interpreter& interpreter, std::string_view) {
  interpreter.out().text("Press any key to continue . . .");
  interpreter.out().flush();
  // One line of input stands for the key; the end of input counts as one.
  char c;
  while (::read(interpreter.input_fd(), &c, 1) == 1 && c != '\n') {
  }
  interpreter.out().line();
}

}  // namespace command
