// The program's own files, by fixed number (1 the work list, 2 a list being
// written, 3 the script and records, `depth` the level listings), over the
// DOS view. Every failure throws ProgramFailure with the DOS message, the
// host file and the system's reason; a
// number misused fails too: "File already open" (opened twice), "Bad file
// number" (not open), "Bad file mode" (read while written, or the reverse).
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "dos/text_file.h"
#include "dos/view.h"

namespace platform {

class ProgramFiles {
 public:
  // `handle_limit`: how many files may be open at once. With none free, a
  // file to read gives "File not found", a file to write "Too many files".
  // The default leaves room for the tree walk, which keeps one listing open
  // per folder level down to its deepest (1000), beside the work list and
  // the record; the host's own descriptor limit may come first.
  static constexpr int kDefaultHandleLimit = 1024;
  explicit ProgramFiles(dos::View& view, int handle_limit = kDefaultHandleLimit);

  void open_for_reading(int number, std::string_view dos_path);
  void open_for_writing(int number, std::string_view dos_path);
  // Opens a file that must be new: false, and nothing opened, when anything
  // (a file, a folder, a link) already holds the name.
  bool create_new(int number, std::string_view dos_path);
  std::string read_line(int number);   // "Input past end of file" when none is left
  bool at_end(int number);
  void write_line(int number, std::string_view text);
  void close(int number);
  void close_all();                    // buffered lines are written

  void delete_file(std::string_view dos_path);
  void delete_matching(std::string_view dos_pattern);  // "File not found" when none matches
  // Removes the subdirectory `dos_name` of the current directory with all it
  // holds, never following a link; it must be the directory of that device
  // and inode, else "Path not found" and nothing is removed.
  void remove_tree(std::string_view dos_name, dev_t device, ino_t inode);
  // Removes from the current directory the packer's temporary files that no
  // running packer holds (those of a PKZIP.EXE that was killed), silently.
  void remove_abandoned_packer_files();
  // The same in the folder of the file `dos_path` names.
  void remove_abandoned_packer_files_beside(std::string_view dos_path);

  dos::View& view() { return view_; }

 private:
  // "File already open" / "Too many files"
  void check_free_for_writing(int number, std::string_view dos_path) const;
  // The host path a DOS path names, for a failure's report.
  std::string host_place(std::string_view dos_path) const;
  // Throws the failure `error`, when there is one, with its host file.
  void check(dos::Error error, std::string_view dos_path) const;
  void check_number(dos::Error error, int number) const;
  dos::TextReader& reader(int number);  // "Bad file number" / "Bad file mode"
  dos::TextWriter& writer(int number);

  dos::View& view_;
  int handle_limit_;
  std::map<int, dos::TextReader> readers_;
  std::map<int, dos::TextWriter> writers_;
  std::map<int, std::string> places_;  // each open number's host file
};

}  // namespace platform
