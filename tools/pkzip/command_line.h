// PKZIP.EXE's command line: PKZIP [options] ARCHIVE[.ZIP] [FILESPEC...].
// Options start with "-" and may be glued ("-rpex"), in either case:
// "-r" descends into the folders below each file spec's folder, "-p" stores
// the folder names of the entries (relative to that folder), "-e" and a
// letter chooses the compression: "-e0" stores, "-es", "-ef", "-en" and
// "-ex" deflate super fast, fast, normal (the default) and maximal. The
// environment variable PKZIP may hold options too, taken before those of
// the command line, so that the last one given wins. Without a file spec,
// "*.*" in the current directory is packed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pkzip {

enum class Compression { store, super_fast, fast, normal, maximal };

struct Options {
  bool recurse = false;
  bool keep_paths = false;
  Compression compression = Compression::normal;
  std::string archive;             // DOS path, ".ZIP" added later when it has no extension
  std::vector<std::string> specs;  // DOS file specs
};

// `arguments` without the program name; `defaults`: the PKZIP variable's
// value, blank-separated options ("" for none). On failure `problem` says why.
std::optional<Options> parse_command_line(const std::vector<std::string>& arguments, std::string_view defaults,
                                          std::string& problem);

// What is wrong with the PKZIP variable's value, "" when every word of it is
// an option PKZIP.EXE knows. The program checks it once at its start.
std::string default_options_problem(std::string_view defaults);

// The archive's DOS path: ".ZIP" added when its last component has no extension.
std::string archive_path_with_extension(const std::string& archive);

// A file spec taken apart: the folder ("" for the current one) and the pattern.
struct SpecParts {
  std::string folder;
  std::string pattern;
};
SpecParts split_spec(const std::string& spec);

}  // namespace pkzip
