#include "tools/pkzip/command_line.h"

namespace pkzip {

std::optional<Options> parse_command_line(const std::vector<std::string>& arguments, std::string& problem) {
  Options options;
  bool have_archive = false;
  for (const std::string& argument : arguments) {
    if (argument.size() > 1 && argument[0] == '-') {
      for (std::size_t i = 1; i < argument.size(); ++i) {
        const char letter = argument[i];
        if (letter == 'r' || letter == 'R') {
          options.recurse = true;
        } else if (letter == 'p' || letter == 'P') {
          options.keep_paths = true;
        } else {
          problem = "Unknown option: " + argument;
          return std::nullopt;
        }
      }
    } else if (!have_archive) {
      options.archive = argument;
      have_archive = true;
    } else {
      options.specs.push_back(argument);
    }
  }
  if (!have_archive || options.archive.empty()) {
    problem = "No archive named";
    return std::nullopt;
  }
  if (options.specs.empty()) options.specs.push_back("*.*");
  return options;
}

namespace {

std::size_t last_separator(const std::string& path) {
  return path.find_last_of("\\/:");
}

}  // namespace

std::string archive_path_with_extension(const std::string& archive) {
  const std::size_t separator = last_separator(archive);
  const std::string last = separator == std::string::npos ? archive : archive.substr(separator + 1);
  if (last.find('.') != std::string::npos) return archive;
  return archive + ".ZIP";
}

SpecParts split_spec(const std::string& spec) {
  const std::size_t separator = last_separator(spec);
  if (separator == std::string::npos) return {"", spec.empty() ? "*.*" : spec};
  SpecParts parts{spec.substr(0, separator + 1), spec.substr(separator + 1)};
  if (parts.pattern.empty()) parts.pattern = "*.*";
  // "~VRN\" names the folder ~VRN; "\" and "C:\" stay roots, "C:" the drive's current folder.
  const bool root = parts.folder == "\\" || parts.folder == "/" ||
                    (parts.folder.size() == 3 && parts.folder[1] == ':');
  if (!root && parts.folder.back() != ':') parts.folder.pop_back();
  return parts;
}

}  // namespace pkzip
