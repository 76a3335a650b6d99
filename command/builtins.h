// The built-in commands: a table from the upper-case name to its handler.
// Each handler gets the text after the name as typed, glue characters kept
// ("CD.." gives "..", "ECHO." gives ".", "DIR /W" gives " /W").
#pragma once

#include <string_view>

namespace command {

class Interpreter;

using Handler = void (*)(Interpreter&, std::string_view tail);

// The handler of a built-in, or null.
Handler find_builtin(std::string_view upper_name);
bool is_builtin(std::string_view upper_name);

// The handlers, one family per file.
void echo_command(Interpreter&, std::string_view);      // echo_command.cc
void dir_command(Interpreter&, std::string_view);       // dir_command.cc
void cd_command(Interpreter&, std::string_view);        // directory_commands.cc
void md_command(Interpreter&, std::string_view);
void rd_command(Interpreter&, std::string_view);
void del_command(Interpreter&, std::string_view);       // del_command.cc
void if_command(Interpreter&, std::string_view);        // if_command.cc
void goto_command(Interpreter&, std::string_view);      // batch_commands.cc
void shift_command(Interpreter&, std::string_view);
void call_command(Interpreter&, std::string_view);
void rem_command(Interpreter&, std::string_view);
void set_command(Interpreter&, std::string_view);       // environment_commands.cc
void path_command(Interpreter&, std::string_view);
void ver_command(Interpreter&, std::string_view);       // misc_commands.cc
void exit_command(Interpreter&, std::string_view);
void pause_command(Interpreter&, std::string_view);
void type_command(Interpreter&, std::string_view);      // file_commands.cc
void ren_command(Interpreter&, std::string_view);
void copy_command(Interpreter&, std::string_view);

}  // namespace command
