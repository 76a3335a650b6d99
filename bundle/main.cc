// The one executable of the four programs. It acts on the name it was
// started as (COMMAND.COM, LHA.EXE and PKZIP.EXE are links to it, beside
// it); under any other name it is the program itself. Being one file, the
// program and the interpreter start the others by fork alone.
#include "command/command_com.h"
#include "dos/bundled_programs.h"
#include "session/vornale_main.h"
#include "tools/lha/lha_exe.h"
#include "tools/pkzip/pkzip_exe.h"

namespace {

int command_com(int argc, char** argv);

constexpr dos::BundledProgram kPrograms[] = {
    {"COMMAND.COM", command_com},
    {"LHA.EXE", lha::lha_exe_main},
    {"PKZIP.EXE", pkzip::pkzip_exe_main},
};

int command_com(int argc, char** argv) { return command::command_com_main(argc, argv, kPrograms); }

}  // namespace

int main(int argc, char** argv) { return vornale::bundle_main(argc, argv, kPrograms); }
