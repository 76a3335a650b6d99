#include "tools/lha/entry_names.h"

#include <lhasa.h>

#include <algorithm>
#include <string_view>

#include "dos/code_page_guess.h"
#include "tools/lha/raw_header.h"

namespace lha {
namespace {

// Unix archivers store the names as the system has them, today UTF-8, and
// so do the later archivers that write level 2 and 3 headers. A name in a
// DOS or Windows code page is practically never valid UTF-8 beyond ASCII.
bool may_be_utf8(const Entry& entry) {
  return entry.os_type == LHA_OS_TYPE_UNIX || entry.os_type == LHA_OS_TYPE_JAVA || entry.header_level >= 2;
}

bool stored_in_utf8(const Entry& entry) {
  return may_be_utf8(entry) && dos::is_valid_utf8(entry.stored_name) && dos::is_valid_utf8(entry.link_target);
}

// Host file systems hold at most 255 bytes in a folder or file name; UTF-8
// takes up to three bytes for a character the code page stores in one or two.
bool fits_the_host(std::string_view name) {
  constexpr std::size_t kLongestName = 255;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    if (end - start > kLongestName) return false;
    if (end == name.size()) return true;
    start = end + 1;
  }
}

}  // namespace

ArchiveCodePage choose_code_page(const std::vector<Entry>& entries, const dos::CodePageSetting& setting) {
  if (!setting.guess) return {setting.code_page, ""};
  std::vector<std::string> names;
  for (const Entry& entry : entries) {
    if (stored_in_utf8(entry)) continue;
    if (!dos::is_ascii(entry.stored_name)) names.push_back(entry.stored_name);
    if (!dos::is_ascii(entry.link_target)) names.push_back(entry.link_target);
  }
  if (names.empty()) return {dos::CodePage::cp437, ""};
  const dos::CodePageGuess guess = dos::guess_code_page(names);
  const std::string name(dos::code_page_name(guess.code_page));
  if (guess.sure) return {guess.code_page, "Code page " + name + " guessed from the names."};
  return {guess.code_page,
          setting.tell_undecided ? "Code page 437 taken: the names do not tell their code page." : ""};
}

std::string read_names_in_unicode(Entry& entry, dos::CodePage code_page) {
  const dos::CodePage used = stored_in_utf8(entry) ? dos::CodePage::utf8 : code_page;
  const std::optional<std::string> name = dos::to_utf8(entry.stored_name, used);
  const std::optional<std::string> target = dos::to_utf8(entry.link_target, used);
  if (!name || !target) {
    return " (name kept as stored: not readable in code page " + std::string(dos::code_page_name(used)) + ")";
  }
  std::string unicode_name = folders_with_slashes(*name);
  if (!fits_the_host(unicode_name)) return " (name kept as stored: too long in UTF-8)";
  entry.name = std::move(unicode_name);
  entry.link_target = *target;
  return "";
}

}  // namespace lha
