#include "bundle/programs.h"

#include "command/command_com.h"
#include "platform/startup.h"
#include "session/vornale_main.h"

namespace bundle {
namespace {

dos::BundledProgram table[3];

int command_com(int argc, char** argv) { return command::command_com_main(argc, argv, table); }

dos::InterpreterResult command_com_here(const dos::InterpreterRun& run) {
  return command::command_com_here(run, table);
}

}  // namespace

dos::BundledPrograms programs(dos::ProgramEntry lha_entry, dos::ProgramEntry pkzip_entry) {
  table[0] = {"COMMAND.COM", command_com, command_com_here};
  table[1] = {"LHA.EXE", lha_entry};
  table[2] = {"PKZIP.EXE", pkzip_entry};
  return table;
}

int run(int argc, char** argv, dos::BundledPrograms programs) {
  platform::open_standard_streams();
  const dos::ProgramEntry entry = dos::entry_started_as(programs, argc > 0 ? argv[0] : nullptr);
  if (entry != nullptr) return entry(argc, argv);
  return vornale::vornale_main(argc, argv, programs);
}

}  // namespace bundle
