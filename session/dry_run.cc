#include "session/dry_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "conversion/conversion_script.h"
#include "discovery/work_list.h"
#include "dos/code_page.h"
#include "session/command_line.h"
#include "session/dry_run_listing.h"
#include "session/dry_run_merge.h"
#include "tools/lha/archive.h"
#include "tools/lha/entry_names.h"
#include "tools/lha/entry_path.h"
#include "tools/printable_name.h"

namespace vornale {
namespace {

// What the run would make of one archive.
struct Plan {
  std::string archive;     // host path
  std::string zip;         // host path; "" when no ZIP would be made
  bool merge = false;      // into a ZIP that is there already
  std::optional<pkzip::NameConflict> conflict;  // names on which the merge would be refused
  std::string not_converted;  // why the run would keep it unconverted
  bool deleted = false;
};

// The entries of an LZH archive with their names as extracted (UTF-8, "/"
// between folders, a folder ending in "/"); `problem` when a header does
// not read (`first` when it is the first one), or a name the extractor
// refuses.
struct ReadArchive {
  std::optional<lha::Archive> archive;  // open, to decode the entries' data
  std::vector<lha::Entry> entries;
  std::string problem;
  bool first_unreadable = false;
};

// The name as the packer finds it in the extracted tree; "" with `refusal`
// set when the extractor refuses it.
std::string extracted_name(const lha::Entry& entry, std::string& refusal) {
  const lha::EntryPath path = lha::make_entry_path(entry.name);
  if (!path.accepted()) {
    refusal = lha::display_name(entry.name) + " refused: " + path.refusal;
    return "";
  }
  std::string name;
  for (const std::string& component : path.components) name += (name.empty() ? "" : "/") + component;
  return entry.kind == lha::EntryKind::folder ? name + "/" : name;
}

ReadArchive read_archive(const std::string& host_path, const dos::CodePageSetting& setting) {
  ReadArchive read;
  int error = 0;
  std::optional<lha::Archive> opened = lha::Archive::open(host_path, error);
  if (opened) read.archive.emplace(std::move(*opened));
  if (!read.archive) {
    read.problem = std::strerror(error);
    read.first_unreadable = true;
    return read;
  }
  for (;;) {
    lha::Entry entry;
    const lha::NextStatus status = read.archive->next(entry, read.problem);
    if (status == lha::NextStatus::end) break;
    if (status == lha::NextStatus::damaged) {
      read.first_unreadable = read.entries.empty();
      return read;
    }
    read.entries.push_back(entry);
  }
  read.problem.clear();
  const dos::CodePage code_page = lha::choose_code_page(read.entries, setting).code_page;
  for (lha::Entry& entry : read.entries) {
    lha::read_names_in_unicode(entry, code_page);
    entry.name = extracted_name(entry, read.problem);
    if (!read.problem.empty()) return read;
  }
  return read;
}

Plan plan_for(const dos::View& view, const std::string& dos_path, bool keep_archives,
              const dos::CodePageSetting& setting) {
  Plan plan;
  const dos::Result<dos::Location> archive = view.locate(dos_path);
  plan.archive = archive.ok() ? archive.value.host_path.string() : dos_path;
  if (!archive.ok() || !archive.value.exists) {
    plan.not_converted = "not found";
    return plan;
  }
  if (!extension_dot(dos_path)) {
    plan.not_converted = "a name without extension stops the run";
    return plan;
  }
  const dos::Result<dos::Location> zip = view.locate(zip_path_of(dos_path));
  if (zip.ok()) {
    plan.zip = zip.value.host_path.string();
    plan.merge = zip.value.exists;
  }
  const ReadArchive read = archive.value.is_directory ? ReadArchive{{}, {}, "a folder", true}
                                                      : read_archive(plan.archive, setting);
  if (read.first_unreadable) {
    plan.zip.clear();
    plan.not_converted = "not an LZH archive";
    return plan;
  }
  if (!read.problem.empty()) {
    plan.zip.clear();
    plan.not_converted = "not converted: " + read.problem;
    return plan;
  }
  if (plan.merge) {
    MergeForecast forecast = forecast_merge(plan.zip, *read.archive, read.entries);
    plan.conflict = std::move(forecast.conflict);
    plan.not_converted = std::move(forecast.not_updated);
  }
  plan.deleted = !plan.conflict && plan.not_converted.empty() && !keep_archives && !archive.value.read_only;
  return plan;
}

// The name packed, and the one held when the two are spelt apart
// ("sub/a.txt meets sub\a.txt").
std::string conflict_text(const pkzip::NameConflict& conflict) {
  std::string text = tools::printable_name(conflict.added);
  if (conflict.held != conflict.added) text += " meets " + tools::printable_name(conflict.held);
  return text;
}

// Names are shown with their control bytes as "?": a name never steers the
// terminal.
std::string plan_line(const Plan& plan, bool keep_archives) {
  std::string line = tools::printable_name(plan.archive);
  if (!plan.zip.empty())
    line += " -> " + tools::printable_name(plan.zip) + (plan.merge ? " (merged into the existing ZIP" : " (new");
  if (plan.conflict) line += ", conflict: " + conflict_text(*plan.conflict);
  if (!plan.zip.empty()) line += ")";
  if (!plan.not_converted.empty()) line += (plan.zip.empty() ? ": " : ", ") + plan.not_converted;
  if (plan.deleted) return line + ", LZH deleted";
  if (!plan.not_converted.empty() || plan.conflict) return line + ", LZH kept";
  return line + (keep_archives ? ", LZH kept (/N)" : ", LZH kept (read-only)");
}

std::string utf8_of(const std::string& cp437) { return dos::to_utf8(cp437, dos::CodePage::cp437).value_or(cp437); }

std::string archives_counted(int count) { return std::to_string(count) + (count == 1 ? " archive" : " archives"); }

}  // namespace

int dry_run(SessionState& state, const dos::View& view, std::string_view command_tail, std::FILE* out) {
  read_command_line(state, command_tail);
  std::string problem;
  const dos::CodePageSetting setting = dos::code_page_setting_from_environment(problem).value_or(dos::CodePageSetting{});
  std::vector<std::string> lines;
  std::set<std::pair<dev_t, ino_t>> seen;
  int found = 0, converted = 0;
  // The specs as the run lists them; a spec that matched nothing is named as typed.
  for (const ListedSpec& spec : specs_of(state, SpecShown::as_typed)) {
    int given = 0;
    for (const std::string& path : spec.names_nothing ? std::vector<std::string>{} : listed_archives(view, spec)) {
      ++given;
      const dos::Result<dos::Location> located = view.locate(path);
      struct stat info {};
      if (located.ok() && ::stat(located.value.host_path.c_str(), &info) == 0 &&
          !seen.insert({info.st_dev, info.st_ino}).second)
        continue;
      const Plan plan = plan_for(view, path, state.keep_archives == 1, setting);
      ++found;
      if (plan.not_converted.empty() && !plan.conflict) ++converted;
      lines.push_back(plan_line(plan, state.keep_archives == 1));
    }
    if (given == 0) lines.push_back("Fichier  " + tools::printable_name(utf8_of(spec.shown)) + "  absent.");
  }
  lines.push_back(archives_counted(found) + ": " + std::to_string(converted) + " would be converted, " +
                  std::to_string(found - converted) + " kept as they are.");
  for (const std::string& line : lines) std::fprintf(out, "%s\n", line.c_str());
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(stderr, "vornale: cannot write to standard output: %s\n", std::strerror(errno != 0 ? errno : EIO));
    return 5;
  }
  return 0;
}

}  // namespace vornale
