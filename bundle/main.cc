// The one executable of the four programs. It acts on the name it was
// started as (COMMAND.COM, LHA.EXE and PKZIP.EXE are links to it, beside
// it); under any other name it is the program itself. Being one file, the
// program runs the interpreter in its own process, and the interpreter
// starts the tools by fork alone.
#include "bundle/programs.h"
#include "tools/lha/lha_exe.h"
#include "tools/pkzip/pkzip_exe.h"

int main(int argc, char** argv) {
  return bundle::run(argc, argv, bundle::programs(lha::lha_exe_main, pkzip::pkzip_exe_main));
}
