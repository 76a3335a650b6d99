// What the program's start-up supplies, as a DOS system does at boot: the
// bundled command interpreter when no COMSPEC is set, and the folder of the
// bundled programs on the PATH.
#pragma once

#include <filesystem>

namespace platform {

// Opens /dev/null on each of descriptors 0 to 2 that is closed, so that
// none the program opens later is taken for a standard stream (the keyboard
// reading a pipe of the program's own, a tool's lines written into a file).
void open_standard_streams();

// The folder of the running program (/proc/self/exe), where the bundled
// COMMAND.COM, LHA.EXE and PKZIP.EXE stand.
std::filesystem::path bundle_directory();

// Sets COMSPEC=<bundle_dir>/COMMAND.COM when the environment has none, and
// appends bundle_dir to the host PATH (":" separated; "PATH=<dir>" when
// unset or empty).
void supply_system_environment(const std::filesystem::path& bundle_dir);

}  // namespace platform
