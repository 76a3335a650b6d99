/*
 * Prints the table of an archive's entries in two passes. The first reads all the headers, because
 * the code page is chosen from the names together; the second converts, filters and prints them
 * while adding up the totals. Damage met in the first pass is reported after the table, so the
 * entries before it are still listed.
 */
#include "tools/lha/listing.h"

#include <cstdio>
#include <ctime>

#include "tools/lha/command_line.h"
#include "tools/lha/entry_names.h"
#include "tools/lha/entry_path.h"

namespace lha {
namespace {

std::string date_text(std::int64_t modified) {
  // The blanks are as wide as a printed date, 16 characters, so the names stay in line.
  if (modified <= 0) return "                ";
  const std::time_t when = static_cast<std::time_t>(modified);
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
  return text;
}

std::string sizes_text(std::uint64_t original, std::uint64_t packed) {
  // Twelve is a minimum width: two 20-digit sizes and the space take 41 characters, which still
  // fit.
  char text[48];
  std::snprintf(text, sizeof text, "%12llu %12llu", static_cast<unsigned long long>(original),
                static_cast<unsigned long long>(packed));
  return text;
}

}  // namespace

int list_entries(Archive& archive, const std::vector<std::string>& patterns,
                 const dos::CodePageSetting& code_pages, Output& out) {
  // The names are read in the archive's code page, chosen from all of them.
  std::vector<Entry> entries;
  std::string problem;
  NextStatus status = NextStatus::entry;
  // The loop ends at the archive's end or at damage; status and problem keep which one for the
  // check after the table.
  for (Entry entry; (status = archive.next(entry, problem)) == NextStatus::entry;) {
    entries.push_back(entry);
  }
  const ArchiveCodePage code_page = choose_code_page(entries, code_pages);
  if (!code_page.guess_line.empty()) out.line(code_page.guess_line);
  out.line("    Original       Packed Method Date             Name");
  out.line("------------ ------------ ------ ---------------- ------------");
  std::uint64_t total_original = 0;
  std::uint64_t total_packed = 0;
  int count = 0;
  for (Entry& entry : entries) {
    // Comes before the match, so patterns are compared with the name as this call leaves it.
    const std::string note = read_names_in_unicode(entry, code_page.code_page);
    if (!matches_any(patterns, split_components(entry.name))) continue;
    std::string name = display_name(entry.name);
    if (entry.kind == EntryKind::folder) name += '\\';
    if (entry.kind == EntryKind::link) name += " -> " + display_name(entry.link_target);
    if (make_entry_path(entry.name).root_relative) name += kTakenRelative;
    std::string method = display_name(entry.method);
    // Pads or cuts to the column's width: "-lh5-" gets one blank.
    method.resize(6, ' ');
    out.line(sizes_text(entry.original_size, entry.compressed_size) + " " + method + " " +
             date_text(entry.modified) + " " + name + note);
    // Entries skipped by the patterns never get here, so the totals cover the printed lines only.
    total_original += entry.original_size;
    total_packed += entry.compressed_size;
    ++count;
  }
  out.line("------------ ------------ ------ ---------------- ------------");
  // The blanks span the method and date columns, 1 + 6 + 1 + 16 + 1, which puts the count under
  // the names.
  out.line(sizes_text(total_original, total_packed) + "                         " +
           std::to_string(count) + (count == 1 ? " entry" : " entries"));
  if (status == NextStatus::damaged) {
    out.line("Archive damaged: " + problem);
    return 2;
  }
  return 0;
}

}  // namespace lha
