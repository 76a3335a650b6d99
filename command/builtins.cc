/*
 * Resolves a command name by walking a fixed table and comparing exactly, so a name must already
 * be in upper case: "echo" finds nothing. Aliases such as CD and CHDIR are separate rows with one
 * handler.
 */
#include "command/builtins.h"

#include <array>
#include <utility>

namespace command {

namespace {

// The count is written out: a new row must raise it or the table does not compile.
constexpr std::array<std::pair<std::string_view, Handler>, 24> kBuiltins{{
    {"ECHO", echo_command},   {"DIR", dir_command},       {"CD", cd_command},
    {"CHDIR", cd_command},    {"MD", md_command},         {"MKDIR", md_command},
    {"RD", rd_command},       {"RMDIR", rd_command},      {"DEL", del_command},
    {"ERASE", del_command},   {"IF", if_command},         {"GOTO", goto_command},
    {"SHIFT", shift_command}, {"CALL", call_command},     {"REM", rem_command},
    {"SET", set_command},     {"PATH", path_command},     {"VER", ver_command},
    {"EXIT", exit_command},   {"PAUSE", pause_command},
    {"TYPE", type_command},   {"REN", ren_command},       {"RENAME", ren_command},
    {"COPY", copy_command},
}};

}  // namespace

Handler find_builtin(std::string_view upper_name) {
  for (const auto& [name, handler] : kBuiltins) {
    if (name == upper_name) return handler;
  }
  return nullptr;
}

bool is_builtin(std::string_view upper_name) { return find_builtin(upper_name) != nullptr; }

}  // namespace command
