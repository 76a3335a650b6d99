// The one executable of the four programs. It acts on the name it was
// started as (COMMAND.COM, LHA.EXE and PKZIP.EXE are links to it, beside
// it); under any other name it is the program itself. Being one file, the
// program runs the interpreter in its own process, and the interpreter
// starts the tools by fork alone.
#include "command/command_com.h"
#include "dos/bundled_programs.h"
#include "session/vornale_main.h"
#include "tools/lha/lha_exe.h"
#include "tools/pkzip/pkzip_exe.h"

namespace {

int command_com(int argc, char** argv);
dos::InterpreterResult command_com_here(const dos::InterpreterRun& run);

constexpr dos::BundledProgram kPrograms[] = {
    {"COMMAND.COM", command_com, command_com_here},
    {"LHA.EXE", lha::lha_exe_main},
    {"PKZIP.EXE", pkzip::pkzip_exe_main},
};

int command_com(int argc, char** argv) { return command::command_com_main(argc, argv, kPrograms); }
dos::InterpreterResult command_com_here(const dos::InterpreterRun& run) {
  return command::command_com_here(run, kPrograms);
}

}  // namespace

int main(int argc, char** argv) { return vornale::bundle_main(argc, argv, kPrograms); }
