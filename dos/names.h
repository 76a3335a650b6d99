// The 8.3 view of host names: which host names DOS sees as they are, the
// stable STEM~N.EXT aliases of the others, DOS wildcards and device names.
// Everything here is a pure function of its arguments.
//
// Plain names: a host name shows as itself in DOS letters (dos_letters) when
// that is a stem of 1-8 and an optional extension of 1-3 characters of the
// DOS set A-Z 0-9 ! # $ & ' ( ) - @ ^ _ ` { } ~ and code page 437's upper
// half but 0xFF, and not a device. When several
// host names upper-case to one plain name, the smallest in byte order keeps
// it.
//
// Aliases: every other name is STEM~N.EXT. The long stem is the host name
// before its last dot (all of it without a dot; "" for ".profile"). The
// basis is the long stem in DOS letters with everything outside the DOS set
// (dots, blanks, "~" too) removed, cut so that basis~N fits 8 characters; an
// empty basis is "_". EXT is the part after the last dot, filtered alike,
// cut to 3. All names of one long stem share N ("long name.lzh" and
// "long name.zip" are LONGNA~1.LZH and LONGNA~1.ZIP). Numbers are handed out
// per basis to the long stems in byte order, skipping every N whose stem a
// plain name already has; a name of a stem that would repeat an alias of the
// same stem ("x.jpeg1", "x.jpeg2") takes the next free number of its own.
#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dos/ascii.h"

namespace dos {

// A host name in the letters DOS shows it in: a UTF-8 name's characters as
// their code page 437 bytes upper-cased as DOS does ("été.lzh" is
// "ÉTÉ.LZH"), ASCII upper-cased; "?" (never part of a DOS name) for a
// character code page 437 lacks and for every byte past ASCII of a name
// that is not UTF-8.
std::string dos_letters(std::string_view host_name);

// The host name a DOS name is written as: its code page 437 bytes in UTF-8.
std::string host_form(std::string_view dos_name);

// True for CON, PRN, AUX, NUL, COM1-COM4, LPT1-LPT3, with any extension.
bool is_device_name(std::string_view dos_name);

// True when `name` (already upper case) is a DOS 8.3 name in the DOS
// character set that the interpreter treats as one plain word: a stem of 1-8
// characters, an optional dot and extension of 1-3, none of the special
// characters (blank, % < > | " and the others DOS forbids), not a device.
bool is_plain_short_name(std::string_view name);

// One host name and the DOS name it shows as.
struct NameEntry {
  std::string host_name;
  std::string dos_name;
};

// The DOS names of all the names of one host directory ("." and ".." are not
// passed). The result is in the order of `host_names`, and each DOS name
// depends only on the set of names, never on their order.
std::vector<NameEntry> short_names(const std::vector<std::string>& host_names);

// What a directory's names hold already, for naming names that come
// beside them: no DOS name is given twice, no alias stem is offered again,
// and a long stem that has an alias gives its number to its new names.
struct NamesHeld {
  std::unordered_set<std::string> dos_names;
  std::set<std::string> alias_stems;  // every held stem with a "~"
  std::map<std::string, std::string> alias_stem_of_long_stem;
  void hold(const std::string& host_name, const std::string& dos_name);
};

// The DOS names of names new beside `held`, by the rules of short_names:
// short_names itself is this beside nothing. A plain name whose stem is an
// alias stem held is given an alias instead.
std::vector<NameEntry> short_names_beside(const std::vector<std::string>& host_names,
                                          const NamesHeld& held);

// The host name that a new file or directory created under `dos_name` takes
// in a directory whose names are `siblings` (as short_names gives them): the
// host stem of a sibling with the same DOS stem where there is one
// ("photos.lzh" makes PHOTOS.ZIP "photos.zip"; the smallest host name when
// several qualify), with the new extension in lower case when the sibling's
// host extension (or stem, without one) has no capital; else `dos_name`
// upper-cased. A final dot is dropped ("VORNALE." makes "VORNALE"). The
// sibling's stem is taken only when the new name would then show as
// `dos_name` and is not a host name already there.
std::string host_name_for_new(std::string_view dos_name, const std::vector<NameEntry>& siblings);

// The spelling a new file of `dos_name` takes after a sibling of the same
// DOS stem: the sibling's long stem, the new extension in lower case when
// the sibling's host extension (or stem, without one) has no capital.
std::string host_name_after(std::string_view dos_name, std::string_view sibling);
// "name (2).ext": a host name made distinct by a number a user reads as one.
std::string numbered_host_name(std::string_view host_name, int number);

// DOS wildcard match of an upper-case pattern against an upper-case DOS name,
// field by field as an 8.3 file control block does: "*" fills the rest of its
// field with "?" (characters after it in the field are ignored), "?"
// matches one character or none at the field's end, "*.*" matches every
// name, a pattern without a dot ("*", "*.") matches only names without an
// extension. "." and ".." match only themselves.
bool matches_pattern(std::string_view pattern, std::string_view dos_name);

// A pattern made ready once, for matching many names as matches_pattern does.
class DosPattern {
 public:
  explicit DosPattern(std::string_view pattern);
  bool matches(std::string_view dos_name) const;
  // What every upper-case DOS name it matches starts with: its stem up to
  // the first wildcard (empty when the stem starts with one).
  std::string literal_start() const;

 private:
  std::string pattern_;
  std::array<char, 11> block_;
};

// True when the text holds "*" or "?".
bool has_wildcards(std::string_view text);

}  // namespace dos
