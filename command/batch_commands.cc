// The commands of batch files: GOTO, SHIFT, CALL and REM.
#include "command/builtins.h"
#include "command/command_line.h"
#include "command/interpreter.h"

namespace command {

void goto_command(Interpreter& interpreter, std::string_view tail) {
  // Outside a batch file GOTO does nothing.
  if (!interpreter.batch()) return;
  interpreter.go_to(tail);
}

void shift_command(Interpreter& interpreter, std::string_view) {
  BatchFile* batch = interpreter.batch();
  if (batch && batch->shift < batch->arguments.size()) ++batch->shift;
}

void call_command(Interpreter& interpreter, std::string_view tail) {
  interpreter.call(tail);
}

void rem_command(Interpreter&, std::string_view) {}

}  // namespace command
