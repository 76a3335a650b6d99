/*
 * Supplies the whole command-line help as one constant block of text, with nothing computed,
 * looked up or filled in at run time. The codes, defaults and limits it quotes are therefore plain
 * words that must be changed by hand whenever the behaviour they describe changes. For example,
 * the code pages 437, 850, 932, 1252 and auto are also spelled out in the start-up error that the
 * program's tests expect.
 */
#include "session/usage_text.h"

namespace vornale {

// The view points at a string literal, which lives as long as the program, so callers may keep it
// without copying. In the raw literal each line break, blank and backslash is output as it stands:
// 'D:\ARC\*.LZH' keeps its two single backslashes, and indenting a line here would indent it for
// the user. The text starts right after the opening parenthesis, so no blank line comes first, and
// it ends with a newline. A closing parenthesis directly followed by a double quote would end the
// literal early.
std::string_view usage_text() {
  return R"(Usage: vornale [OPTION]... SPEC... [/S] [/N]
Converts LZH archives into ZIP archives of the same name beside them, and
deletes each LZH archive once its ZIP archive is written and checked.

A SPEC is a host path (x.lzh, ../old/, /srv/lzh/*.lzh; a folder means the
LZH archives in it) or a DOS file spec, quoted ('*.LZH', 'D:\ARC\*.LZH').
  /S             take the subfolders too ('\*.LZH/S'; quote '*.lzh', or the
                 shell gives only the names it finds here)
  /N             keep the LZH archives
Options come before "--"; every other word starting with "-" is refused.
  -n, --dry-run  list what a run would do, change nothing: one line per
                 archive (its ZIP, a merge into an existing ZIP and its
                 conflicts, whether the LZH would be deleted), then a count
  --log FILE, --log=FILE
                 append one JSON line per archive to FILE once its outcome
                 is final (a dry run writes none)
  -h, --help     this text
      --version  the version
  --             the words after it are specs: vornale -- -n.lzh (or ./-n.lzh)
vornale alone, or vornale /?, shows the three pages of help on the screen.

Settings (environment):
  VORNALE_CODEPAGE  the code page of the names in the archives: 437, 850,
                    932, 1252, or auto (unset: guessed per archive, as auto)
  PKZIP             PKZIP.EXE options for every archive: -e0 store, -es super
                    fast, -ef fast, -en normal (default), -ex maximal
  VORNALE_DRIVES    drive letters to folders: 'C=/srv/dos;D=/mnt/x'
                    (default: C: is the folder vornale starts in)
  VORNALE_LOG       the log file when --log is not given
  VORNALE_SCREEN    a file that receives the final screen
  NO_COLOR          draw without colours; TERM=dumb: no screen, plain lines
  COMSPEC, PATH     the command interpreter, and where it finds LHA.EXE and
                    PKZIP.EXE (the bundled ones are found anyway)
  VORNALE_PKZIP_LEVEL, VORNALE_PKZIP_THREADS  the packer's deflate level
                    (1 to 12) and threads, for measurements
  VORNALE_PKZIP_MEMORY  MiB the packer's threads may hold (default: a third
                    of the memory the machine or its control group allows,
                    256 at most)
  VORNALE_RUN, VORNALE_CWD_FD  set by the run for the programs it starts;
                    not to be set by hand

Exit codes:
  0  every archive converted, the help, or a spec that matched nothing
  1  a failure stopped the run (an error report on the screen)
  2  a start-up problem or an unknown option: nothing was changed
  3  at least one archive was kept (not converted)
  4  a folder is busy with another run, or cannot be locked
  5  standard output could not be written
  130  Ctrl+C on a help page

One run per folder; to convert many folders at once (GNU parallel), see
README.md (/usr/share/doc/vornale) and man vornale.
)";
}

}  // namespace vornale
