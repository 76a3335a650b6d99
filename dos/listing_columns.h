// The columns of DIR's default listing, counted from 1, shared by the
// interpreter that writes the listing and the readers that take it apart:
//   "README   TXT      1234 12-20-91   9:41p"
//   "GAMES        <DIR>     12-21-91  10:05a"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dos::listing_columns {

// The name's stem in columns 1-8, padded with blanks.
inline constexpr std::size_t kStemWidth = 8;
// The extension in columns 10-12, after a blank.
inline constexpr std::size_t kExtensionColumn = kStemWidth + 2;
inline constexpr std::size_t kExtensionWidth = 3;
// The size right-aligned in columns 13-22, or "<DIR>" from column 14.
inline constexpr std::size_t kSizeWidth = 10;
inline constexpr std::string_view kDirectoryField = " <DIR>    ";
// A size that outgrows the field is held at its largest, so that the
// columns after it stay in place.
inline constexpr std::uintmax_t kLargestSize = 9999999999u;
// The blank between the size and the date.
inline constexpr std::size_t kBlankColumn = kExtensionColumn + kExtensionWidth + kSizeWidth;
// The date mm-dd-yy in columns 24-31, then two blanks and the time
// "hh:mmx" in columns 34-39, the hour right-aligned.
inline constexpr std::size_t kDateColumn = kBlankColumn + 1;
inline constexpr std::size_t kTimeColumn = kDateColumn + 8 + 2;
// The ":" of the time.
inline constexpr std::size_t kTimeColonColumn = kTimeColumn + 2;

static_assert(kDirectoryField.size() == kSizeWidth);
static_assert(kBlankColumn == 23 && kTimeColonColumn == 36);

}  // namespace dos::listing_columns
