// One line of a directory listing as the command interpreter wrote it, and
// the rules that tell file entries, subdirectory entries and the program's
// own work files apart in it. The program never asks the file system what a
// directory holds: it reads DIR listings with these rules only.
#pragma once

#include <string>
#include <string_view>

namespace vornale {

// Columns count from 1; a column past the end of the line is empty and equals
// no character. Every test is an exact, case-sensitive byte comparison.
struct ListingLine {
  std::string text;  // the line without its CR LF
};

// Column 23 a space, column 36 ":", and no "<DIR" anywhere: a file's line in
// the default listing layout (never a header, a total, a directory, or a
// bare full path).
bool is_file_entry(const ListingLine& line);

// The line holds "VORNALE  XQ": how the listing shows VORNALE.XQ0/XQ1.
bool is_work_file_line(const ListingLine& line);

// The line holds "<DIR" and no "." at all ("." and ".." never qualify).
bool is_subdirectory_entry(const ListingLine& line);

// The text before the first space, ".", then columns 10-12 without trailing
// spaces: "README" gives "README.", "OLD      BAK <DIR>" gives "OLD.BAK".
// A line without any space is taken whole as a name without extension.
std::string entry_name(const ListingLine& line);

}  // namespace vornale
