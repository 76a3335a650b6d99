#include "conversion/conversion_script.h"

#include "record/file_numbers.h"
#include "record/run_file_names.h"

namespace vornale {
namespace {

constexpr std::string_view kZipExtension = ".ZIP";

std::vector<std::string> extraction_lines(std::string_view archive_path) {
  std::vector<std::string> lines = {
      "@ECHO OFF",
      "ECHO.",
      "ECHO \xFE LHA.EXE:",
      "LHA x " + std::string(archive_path) + " " + kWorkFolder + "\\ *.*",
  };
  for (int level = 8; level >= 1; --level) {
    lines.push_back("IF ERRORLEVEL " + std::to_string(level) + " GOTO FIN");
  }
  lines.insert(lines.end(), {"IF ERRORLEVEL 0 GOTO OK", "GOTO FIN", ":OK", "ECHO.",
                             "ECHO \xFE PKZIP.EXE:"});
  return lines;
}

// The packer's line, its exit-level tests and the conditional delete.
std::vector<std::string> packing_lines(std::string_view archive_path, std::size_t dot,
                                       int keep_archives) {
  const std::string zip_base(archive_path.substr(0, dot));
  const std::string zip_name = zip_base + std::string(kZipExtension);
  std::vector<std::string> lines = {"PKZIP -r -p " + zip_base + " " + kWorkFolder + "\\*.*"};
  if (keep_archives == 0) {
    for (int level = 17; level >= 1; --level) {
      lines.push_back("IF ERRORLEVEL " + std::to_string(level) + " GOTO FIN");
    }
    lines.push_back("IF EXIST " + zip_name + " ECHO.");
    lines.push_back("IF EXIST " + zip_name + " ECHO \xFE Effacement du .LZH...");
    lines.push_back("IF ERRORLEVEL 0 IF EXIST " + zip_name + " DEL " +
                    std::string(archive_path));
  }
  lines.push_back(":FIN");
  return lines;
}

}  // namespace

std::string script_argument(std::string_view archive_path) {
  // front() must not be called on an empty path, hence the first test.
  if (!archive_path.empty() && archive_path.front() == '-') return ".\\" + std::string(archive_path);
  return std::string(archive_path);
}

std::optional<std::size_t> extension_dot(std::string_view archive_path) {
  // In "C:\OLD.BAK\ALLO.LZH" the last separator is at 10, so the search starts at 11 and finds the
  // full stop at 15, not the one at 6.
  std::size_t name_start = archive_path.find_last_of("\\:");
  name_start = name_start == std::string_view::npos ? 0 : name_start + 1;
  std::size_t dot = archive_path.find('.', name_start);
  if (dot == std::string_view::npos) return std::nullopt;
  return dot;
}

std::string zip_path_of(std::string_view archive_path) {
  // Works on the path as given, without script_argument: "-D.LZH" gives "-D.ZIP".
  return std::string(archive_path.substr(0, *extension_dot(archive_path))) +
         std::string(kZipExtension);
}

std::vector<std::string> conversion_script_lines(std::string_view path_in_list,
                                                 int keep_archives) {
  const std::string archive_path = script_argument(path_in_list);
  std::vector<std::string> lines = extraction_lines(archive_path);
  // The position must come from the rewritten path: in "-D.LZH" it is 2, in ".\-D.LZH" it is 4.
  std::vector<std::string> rest = packing_lines(archive_path, *extension_dot(archive_path),
                                                keep_archives);
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

std::string conversion_script_text(std::string_view path_in_list, int keep_archives) {
  std::string text;
  for (const std::string& line : conversion_script_lines(path_in_list, keep_archives)) {
    text += line + "\r\n";
  }
  return text;
}

void write_conversion_script(platform::Platform& platform, std::string_view path_in_list,
                             int keep_archives) {
  const std::string archive_path = script_argument(path_in_list);
  platform::ProgramFiles& files = platform.files;
  files.open_for_writing(kScriptFile, kScriptName);
  for (const std::string& line : extraction_lines(archive_path)) {
    files.write_line(kScriptFile, line);
  }
  std::optional<std::size_t> dot = extension_dot(archive_path);
  if (!dot) platform::fail("Illegal function call", archive_path, "the archive's name has no extension");
  for (const std::string& line : packing_lines(archive_path, *dot, keep_archives)) {
    files.write_line(kScriptFile, line);
  }
  files.close(kScriptFile);
}

}  // namespace vornale
