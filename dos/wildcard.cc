// DOS wildcard matching over the 11 characters of a file control block.
#include <array>
#include <string>

#include "dos/code_page.h"
#include "dos/names.h"

namespace dos {

namespace {

using Block = std::array<char, 11>;

// Fills one field: characters upper-cased as DOS does (accented letters
// too), "*" turns the rest into "?", the remainder is blank; characters past
// the field's width are ignored, as DOS ignores them.
void fill_field(std::string_view text, char* field, std::size_t width) {
  std::size_t i = 0;
  for (; i < width && i < text.size(); ++i) {
    if (text[i] == '*') {
      for (; i < width; ++i) field[i] = '?';
      return;
    }
    field[i] = static_cast<char>(dos_upper(static_cast<unsigned char>(text[i])));
  }
  for (; i < width; ++i) field[i] = ' ';
}

Block to_block(std::string_view name) {
  Block block;
  std::size_t dot = name.find('.');
  fill_field(name.substr(0, dot), block.data(), 8);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  fill_field(ext, block.data() + 8, 3);
  return block;
}

}  // namespace

bool matches_pattern(std::string_view pattern, std::string_view dos_name) {
  // "." and ".." name directories, not patterns.
  if (dos_name == "." || dos_name == "..") return pattern == dos_name;
  Block wanted = to_block(pattern);
  Block name = to_block(dos_name);
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i] != '?' && wanted[i] != name[i]) return false;
  }
  return true;
}

DosPattern::DosPattern(std::string_view pattern) : pattern_(pattern), block_(to_block(pattern)) {}

// Most names differ from the pattern in their first character: those are
// told without a block of their own.
bool DosPattern::matches(std::string_view dos_name) const {
  if (dos_name == "." || dos_name == "..") return pattern_ == dos_name;
  const char first = dos_name.empty() || dos_name[0] == '.'
                         ? ' '
                         : static_cast<char>(dos_upper(static_cast<unsigned char>(dos_name[0])));
  if (first != '*' && block_[0] != '?' && block_[0] != first) return false;
  Block name = to_block(dos_name);
  for (std::size_t i = 0; i < block_.size(); ++i) {
    if (block_[i] != '?' && block_[i] != name[i]) return false;
  }
  return true;
}

std::string DosPattern::literal_start() const {
  std::string start;
  for (std::size_t i = 0; i < 8 && block_[i] != '?' && block_[i] != ' '; ++i) start.push_back(block_[i]);
  return start;
}

}  // namespace dos
