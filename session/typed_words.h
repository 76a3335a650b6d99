// The words the shell hands over, read as a Linux user types them: DOS file
// specs and switches as DOS takes them, and host paths, found on the host
// and handed to DOS in its own form (drive and 8.3 names). The typed text
// turns from UTF-8 into CP437, so that the screen shows what was typed.
//
// Which reading a word gets:
// - made only of switches, each a slash and a letter ("/S", "/n", "/S/N",
//   "/W"): switches, even when a host folder of that name exists;
// - holding "\" or starting with a drive ("C:"): a DOS file spec;
// - naming an existing host file or folder, or a pattern ("*", "?") in the
//   last part of a path whose folder exists: that host path, even when it
//   starts with "/". A folder means the LZH archives in it;
// - written as only a host path is ("/srv/x.lzh", "./x", "../x", "~/x") and
//   naming nothing: a spec that names nothing, its "/S" and "/N" no switches;
// - anything else: DOS text, as DOS reads it ("/N" and "/S" anywhere).
//
// At most one file spec (a word holding no switch but those glued to it or
// after it, "X.LZH/S", "*.LZH /N"), and that one DOS text or a host file
// whose DOS form is the text as typed ("x.lzh" for X.LZH): the command tail
// is the words joined by blanks, exactly as DOS would get it. Otherwise each
// spec, and each host path, is listed on its own, in the order given, and
// the switches apply to all of them; a host file named exactly needs no
// listing unless the subfolders are searched too.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dos/view.h"
#include "record/session_state.h"

namespace vornale {

// With /S over words that are all files of the start folder (an unquoted
// "*.lzh" the shell expanded), a note for after the screen says that only
// those names are searched for in the subfolders.
//
// Returns the command tail (CP437). Fills listed_specs when the specs are
// listed one by one, and spec_folders with the host folders outside the
// start folder that they name. A folder that no mapped drive holds gets a
// drive of its own in `view` (from D:, the first free letter); when every
// letter is taken, returns none with `problem` saying so.
std::optional<std::string> read_typed_words(SessionState& state,
                                            const std::vector<std::string>& words,
                                            dos::View& view, std::string& problem);

}  // namespace vornale
