// PKZIP.EXE's command line: PKZIP [options] ARCHIVE[.ZIP] [FILESPEC...].
// Options start with "-" and may be glued ("-rp"), in either case:
// "-r" descends into the folders below each file spec's folder, "-p" stores
// the folder names of the entries (relative to that folder). Without a
// file spec, "*.*" in the current directory is packed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pkzip {

struct Options {
  bool recurse = false;
  bool keep_paths = false;
  std::string archive;             // DOS path, ".ZIP" added later when it has no extension
  std::vector<std::string> specs;  // DOS file specs
};

// `arguments` without the program name. On failure `problem` says why.
std::optional<Options> parse_command_line(const std::vector<std::string>& arguments, std::string& problem);

// The archive's DOS path: ".ZIP" added when its last component has no extension.
std::string archive_path_with_extension(const std::string& archive);

// A file spec taken apart: the folder ("" for the current one) and the pattern.
struct SpecParts {
  std::string folder;
  std::string pattern;
};
SpecParts split_spec(const std::string& spec);

}  // namespace pkzip
