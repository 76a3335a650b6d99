// DIR [files] [/S] [/B] [/W]: the default listing with its headers and
// totals, the bare form (/B), the bare recursive form (/S /B: one full DOS
// path per matching file or directory), the sectioned recursive listing
// (/S) and the wide form (/W).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "command/builtins.h"
#include "command/command_line.h"
#include "command/dir_format.h"
#include "command/dos_paths.h"
#include "command/interpreter.h"
#include "dos/names.h"

namespace command {

namespace fs = std::filesystem;

namespace {

struct DirOptions {
  bool subdirectories = false;
  bool bare = false;
  bool wide = false;
  std::string files;  // the file name or pattern, if any
};

// Options in any order and case, glued to the file name or apart.
bool parse_options(Interpreter& interpreter, std::string_view tail, DirOptions& options) {
  for (auto word : split_words(tail)) {
    SwitchedWord switched = split_switches(word);
    for (const auto& option : switched.switches) {
      if (option == "S") {
        options.subdirectories = true;
      } else if (option == "B") {
        options.bare = true;
      } else if (option == "W") {
        options.wide = true;
      } else {
        interpreter.message("Invalid switch - /" + option);
        return false;
      }
    }
    if (switched.word.empty()) continue;
    if (!options.files.empty()) {
      interpreter.message("Too many parameters - " + std::string(switched.word));
      return false;
    }
    options.files = std::string(switched.word);
  }
  return true;
}

struct DirTarget {
  dos::Location directory;
  std::string pattern;  // upper case, always with a dot: "*.*", "X.*"
};

// No file name is the current directory; a directory (or a drive, or a path
// ending in "\") lists its content; a name without extension means NAME.*.
dos::Result<DirTarget> resolve_target(const dos::View& view, std::string_view files) {
  DirTarget target;
  if (!files.empty() && !dos::has_wildcards(files)) {
    auto location = view.locate(files);
    if (location.ok() && location.value.exists && location.value.is_directory) {
      target.directory = location.value;
      target.pattern = "*.*";
      return target;
    }
  }
  PathParts parts = split_path(files);
  auto directory = locate_directory(view, parts.directory);
  if (!directory.ok()) return directory.error;
  target.directory = directory.value;
  target.pattern = parts.name.empty() ? "*.*" : dos::to_upper_ascii(parts.name);
  if (target.pattern.find('.') == std::string::npos) target.pattern += ".*";
  return target;
}

bool is_root(const dos::Location& directory) { return directory.dos_path.size() <= 3; }

// "." and ".." are shown when the pattern would match any name: "*.*".
bool pattern_shows_dots(std::string_view pattern) {
  std::size_t dot = pattern.find('.');
  std::string_view stem = pattern.substr(0, dot);
  std::string_view extension = pattern.substr(dot + 1);
  auto all_wild = [](std::string_view field) {
    return field.find_first_not_of("*?") == std::string_view::npos;
  };
  return !stem.empty() && all_wild(stem) && all_wild(extension);
}

std::time_t modified_time(const fs::path& host_path) {
  struct stat info {};
  if (::stat(host_path.c_str(), &info) != 0) return 0;
  return info.st_mtime;
}

struct DirectoryListing {
  std::vector<ListedEntry> matches;                    // dots first, when shown
  std::vector<std::pair<std::string, fs::path>> subdirectories;  // DOS name, host path
  std::uintmax_t bytes = 0;
  bool ok = true;
};

// The entries matching the pattern, with "." and ".." first when
// `with_dots` (a directory other than a root) and the pattern shows them.
// A folder whose names cannot be read is named in a message ("Folder not
// read - C:\SUB") and kept as the interpreter's failed call: a listing
// without it is not the whole answer.
DirectoryListing list(Interpreter& interpreter, const fs::path& host_dir, const std::string& dos_dir,
                      std::string_view pattern, bool with_dots) {
  DirectoryListing listing;
  auto entries = interpreter.view().list_directory(host_dir);
  if (!entries.ok()) {
    const int host_errno = errno;
    interpreter.message("Folder not read - " + dos_dir);
    interpreter.note_failed_call(dos_dir, entries.error, host_errno);
    listing.ok = false;
    return listing;
  }
  if (with_dots && pattern_shows_dots(pattern)) {
    listing.matches.push_back({".", true, 0, modified_time(host_dir)});
    listing.matches.push_back({"..", true, 0, modified_time(host_dir / "..")});
  }
  for (const auto& entry : entries.value) {
    if (entry.is_directory) listing.subdirectories.emplace_back(entry.dos_name, host_dir / entry.host_name);
    if (!dos::matches_pattern(pattern, entry.dos_name)) continue;
    listing.matches.push_back({entry.dos_name, entry.is_directory,
                               entry.is_directory ? 0 : entry.size, entry.modified});
    if (!entry.is_directory) listing.bytes += entry.size;
  }
  return listing;
}

std::string serial_text(std::uint32_t serial) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(serial >> 16),
                static_cast<unsigned>(serial & 0xFFFF));
  return text;
}

void write_volume_header(Interpreter& interpreter, char drive) {
  const dos::View& view = interpreter.view();
  Output& out = interpreter.out();
  std::string label = view.volume_label(drive);
  std::string letter(1, drive);
  if (label.empty()) {
    out.line(" Volume in drive " + letter + " has no label");
  } else {
    out.line(" Volume in drive " + letter + " is " + label);
  }
  out.line(" Volume Serial Number is " + serial_text(view.volume_serial(drive)));
}

void write_entries(Output& out, const std::vector<ListedEntry>& entries, bool wide) {
  if (wide) {
    for (const auto& row : wide_rows(entries)) out.line(row);
  } else {
    for (const auto& entry : entries) out.line(entry_line(entry));
  }
}

// /S /B: the matches of a directory as full paths, then each subdirectory
// in turn, depth-first. Returns the number of paths written.
std::uintmax_t write_bare_tree(Interpreter& interpreter, const fs::path& host_dir,
                               const std::string& dos_dir, std::string_view pattern) {
  DirectoryListing listing = list(interpreter, host_dir, dos_dir, pattern, false);
  std::uintmax_t written = 0;
  for (const auto& entry : listing.matches) {
    interpreter.out().line(join_path(dos_dir, entry.dos_name));
    ++written;
  }
  for (const auto& [name, host_path] : listing.subdirectories) {
    written += write_bare_tree(interpreter, host_path, join_path(dos_dir, name), pattern);
  }
  return written;
}

struct Totals {
  std::uintmax_t count = 0;
  std::uintmax_t bytes = 0;
};

// /S without /B: one section per directory that has matches.
void write_sections(Interpreter& interpreter, const fs::path& host_dir, const std::string& dos_dir,
                    bool root, const DirOptions& options, std::string_view pattern,
                    Totals& totals) {
  DirectoryListing listing = list(interpreter, host_dir, dos_dir, pattern, !root);
  Output& out = interpreter.out();
  if (!listing.matches.empty()) {
    out.line();
    out.line(" Directory of " + dos_dir);
    out.line();
    write_entries(out, listing.matches, options.wide);
    out.line(totals_line(listing.matches.size(), listing.bytes));
    totals.count += listing.matches.size();
    totals.bytes += listing.bytes;
  }
  for (const auto& [name, host_path] : listing.subdirectories) {
    write_sections(interpreter, host_path, join_path(dos_dir, name), false, options, pattern,
                   totals);
  }
}

void report_target_error(Interpreter& interpreter, dos::Error error) {
  if (error == dos::Error::invalid_drive) {
    interpreter.message("Invalid drive specification");
  } else if (error == dos::Error::path_not_found) {
    interpreter.message("Path not found");
  } else {
    interpreter.message("File not found");
  }
}

}  // namespace

void dir_command(Interpreter& interpreter, std::string_view tail) {
  DirOptions options;
  if (!parse_options(interpreter, tail, options)) return;
  const dos::View& view = interpreter.view();
  auto target = resolve_target(view, options.files);
  if (!target.ok()) {
    report_target_error(interpreter, target.error);
    return;
  }
  const dos::Location& directory = target.value.directory;
  const std::string& pattern = target.value.pattern;
  Output& out = interpreter.out();

  if (options.bare && options.subdirectories) {
    if (write_bare_tree(interpreter, directory.host_path, directory.dos_path, pattern) == 0) {
      interpreter.message("File not found");
    }
    return;
  }
  if (options.bare) {
    DirectoryListing listing = list(interpreter, directory.host_path, directory.dos_path, pattern, false);
    for (const auto& entry : listing.matches) out.line(entry.dos_name);
    if (listing.matches.empty()) interpreter.message("File not found");
    return;
  }

  write_volume_header(interpreter, directory.drive);
  if (options.subdirectories) {
    Totals totals;
    write_sections(interpreter, directory.host_path, directory.dos_path, is_root(directory),
                   options, pattern, totals);
    if (totals.count == 0) {
      interpreter.message("File not found");
      return;
    }
    out.line();
    out.line("Total files listed:");
    out.line(totals_line(totals.count, totals.bytes));
    out.line(free_line(view.bytes_free(directory.drive)));
    return;
  }
  out.line(" Directory of " + directory.dos_path);
  out.line();
  DirectoryListing listing = list(interpreter, directory.host_path, directory.dos_path, pattern, !is_root(directory));
  if (listing.matches.empty()) {
    interpreter.message("File not found");
    return;
  }
  write_entries(out, listing.matches, options.wide);
  out.line(totals_line(listing.matches.size(), listing.bytes));
  out.line(free_line(view.bytes_free(directory.drive)));
}

}  // namespace command
