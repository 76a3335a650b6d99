/*
 * Picks by argv[0] which program this process becomes: a matching table entry takes over with the
 * arguments unchanged, and vornale_main runs when none matches.
 */
#include "bundle/programs.h"

#include "bundle/fork_hooks.h"
#include "command/command_com.h"
#include "platform/heap_reuse.h"
#include "platform/startup.h"
#include "session/vornale_main.h"

namespace bundle {
namespace {

dos::BundledProgram table[3];

}  // namespace

dos::BundledPrograms programs(dos::ProgramEntry lha_entry, dos::ProgramEntry pkzip_entry) {
  table[0] = {"COMMAND.COM", command::command_com_main, command::command_com_here};
  table[1] = {"LHA.EXE", lha_entry};
  table[2] = {"PKZIP.EXE", pkzip_entry};
  return table;
}

int run(int argc, char** argv, dos::BundledPrograms programs) {
  platform::open_standard_streams();
  set_fork_hooks();
  dos::set_bundled_programs(programs);
  // With argc 0 a null name is looked up.
  const dos::ProgramEntry entry = dos::entry_started_as(programs, argc > 0 ? argv[0] : nullptr);
  if (entry != nullptr) return entry(argc, argv);
  // Reached only when no entry matched, so a bundled tool starts without this step.
  platform::reuse_freed_blocks_first(argv);
  return vornale::vornale_main(argc, argv);
}

}  // namespace bundle
