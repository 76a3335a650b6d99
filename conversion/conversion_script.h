// The conversion script VRNBATCH.BAT: the batch file that extracts one
// archive into ~VRN with LHA.EXE, packs ~VRN with PKZIP.EXE into a ZIP beside
// it, and deletes the archive only when both tools exited with 0 and the ZIP
// exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vornale {

// The position of the full stop that starts the archive's extension: the
// first "." of the file name part (after the last "\" or ":"), so that a
// directory named with a dot, or a path through "..", keeps its directory
// part in the ZIP's name. None when the file name holds no full stop.
std::optional<std::size_t> extension_dot(std::string_view archive_path);

// The archive's path as the script hands it to the tools: a path that
// begins with "-" (an archive of the current directory named "-D.LZH")
// would read as an option, so it is written as ".\" and the path, which
// names the same file; any other path as it is.
std::string script_argument(std::string_view archive_path);

// The DOS path of the archive's ZIP: the path up to its extension_dot and
// ".ZIP". The path must have an extension_dot.
std::string zip_path_of(std::string_view archive_path);

// The script's lines (without line ends): 39 with keep_archives 0, 19 with 1.
// The path must have an extension_dot; it is written as script_argument.
std::vector<std::string> conversion_script_lines(std::string_view archive_path,
                                                 int keep_archives);

// The script's text as write_conversion_script writes it: each of
// conversion_script_lines followed by CR LF.
std::string conversion_script_text(std::string_view archive_path, int keep_archives);

// Writes VRNBATCH.BAT (file 3) in the current directory, replacing any
// earlier one. A path without extension_dot ends the run with "Illegal
// function call" once the lines before the packer's have been written, as
// the text slice for the ZIP's name cannot be taken.
void write_conversion_script(platform::Platform& platform, std::string_view archive_path,
                             int keep_archives);

}  // namespace vornale
