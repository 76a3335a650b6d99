/*
 * Turns the words of the variable and of the command line into one Options value, and takes DOS
 * paths apart. Both sources go through the same word parser, which writes straight into the
 * Options it is given, so a later word overrides an earlier one. The path helpers work on the text
 * alone and never look at the disk.
 */
#include "tools/pkzip/command_line.h"

#include <algorithm>

namespace pkzip {

namespace {

constexpr char kVariable[] = "PKZIP";

// A lone "-" is too short to be an option, so on the command line it is taken as a name.
bool is_option(std::string_view word) {
  return word.size() > 1 && word[0] == '-';
}

char lower(char letter) {
  return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
}

std::optional<Compression> compression_named(char letter) {
  switch (lower(letter)) {
    case '0': return Compression::store;
    case 's': return Compression::super_fast;
    case 'f': return Compression::fast;
    case 'n': return Compression::normal;
    case 'x': return Compression::maximal;
    default: return std::nullopt;
  }
}

// One word of options, "-r", "-rp", "-ex", "-rpex": false when a letter is
// not an option.
bool apply_option(std::string_view word, Options& options) {
  for (std::size_t i = 1; i < word.size(); ++i) {
    const char letter = lower(word[i]);
    if (letter == 'r') {
      options.recurse = true;
    } else if (letter == 'p') {
      options.keep_paths = true;
    } else if (letter == 'e' && i + 1 < word.size() && compression_named(word[i + 1])) {
      // The ++i consumes the compression letter too: in "-exp" the x goes with e, and the loop
      // resumes at p. An e at the end of the word, or before an unknown letter, falls through to
      // the failure.
      options.compression = *compression_named(word[++i]);
    } else {
      // Letters before the bad one have already changed `options`, so the caller must drop it on
      // failure.
      return false;
    }
  }
  return true;
}

// The variable's words, each of them options.
bool apply_defaults(std::string_view defaults, Options& options, std::string& problem) {
  std::size_t at = 0;
  while (at < defaults.size()) {
    const std::size_t start = defaults.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    // After the last word the search gives npos, which min turns into the end of the text.
    const std::size_t end = std::min(defaults.find_first_of(" \t", start), defaults.size());
    const std::string_view word = defaults.substr(start, end - start);
    if (!is_option(word) || !apply_option(word, options)) {
      problem = "Unknown option in the " + std::string(kVariable) + " variable: " + std::string(word) +
                " (the options are -e0, -es, -ef, -en, -ex, -r and -p)";
      return false;
    }
    at = end;
  }
  return true;
}

}  // namespace

std::string default_options_problem(std::string_view defaults) {
  Options options;
  std::string problem;
  apply_defaults(defaults, options, problem);
  return problem;
}

std::optional<Options> parse_command_line(const std::vector<std::string>& arguments, std::string_view defaults,
                                          std::string& problem) {
  Options options;
  if (!apply_defaults(defaults, options, problem)) return std::nullopt;
  bool have_archive = false;
  for (const std::string& argument : arguments) {
    if (is_option(argument)) {
      if (!apply_option(argument, options)) {
        problem = "Unknown option: " + argument;
        return std::nullopt;
      }
    } else if (!have_archive) {
      options.archive = argument;
      have_archive = true;
    } else {
      options.specs.push_back(argument);
    }
  }
  // An empty first name still counts as the archive, so it needs its own test.
  if (!have_archive || options.archive.empty()) {
    problem = "No archive named";
    return std::nullopt;
  }
  if (options.specs.empty()) options.specs.push_back("*.*");
  return options;
}

namespace {

// The colon counts too, so in "C:WORK" the last component is "WORK".
std::size_t last_separator(const std::string& path) {
  return path.find_last_of("\\/:");
}

}  // namespace

std::string archive_path_with_extension(const std::string& archive) {
  const std::size_t separator = last_separator(archive);
  const std::string last = separator == std::string::npos ? archive : archive.substr(separator + 1);
  // Only the last component matters: "A.B\WORK" gains ".ZIP", while "WORK." stays as it is.
  if (last.find('.') != std::string::npos) return archive;
  return archive + ".ZIP";
}

SpecParts split_spec(const std::string& spec) {
  const std::size_t separator = last_separator(spec);
  if (separator == std::string::npos) return {"", spec.empty() ? "*.*" : spec};
  SpecParts parts{spec.substr(0, separator + 1), spec.substr(separator + 1)};
  if (parts.pattern.empty()) parts.pattern = "*.*";
  // A folder named with a final separator (~VRN\) is that folder; "\" and "C:\" stay roots, "C:" the drive's current folder.
  const bool root = parts.folder == "\\" || parts.folder == "/" ||
                    (parts.folder.size() == 3 && parts.folder[1] == ':');
  // The folder still ends in its separator here, so it is never empty: "SUB\*.TXT" gives "SUB" and
  // "*.TXT".
  if (!root && parts.folder.back() != ':') parts.folder.pop_back();
  return parts;
}

}  // namespace pkzip
