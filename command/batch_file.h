// Batch files: where their lines come from (a file read by the DOS text
// rules, or a fake in tests), their %0-%9 arguments, the expansion of
// %-references in their lines, and the matching of ":" labels.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/environment.h"
#include "dos/text_file.h"
#include "dos/unique_fd.h"

namespace command {

class LineSource {
 public:
  virtual ~LineSource() = default;
  // The next line without its end, or nothing at the end of the file.
  virtual std::optional<std::string> next_line() = 0;
  // Back to the first line (GOTO searches from the top); false when the
  // lines can no longer be read.
  virtual bool rewind() = 0;
};

// Lines of a host file: CR LF ends, NUL bytes dropped, 1Ah ends the file.
class FileLineSource : public LineSource {
 public:
  // Nothing when the file cannot be opened.
  static std::unique_ptr<FileLineSource> open(const std::filesystem::path& host_path);
  std::optional<std::string> next_line() override;
  bool rewind() override;

 private:
  explicit FileLineSource(int fd);
  dos::UniqueFd fd_;  // kept to rewind; the reader works on a duplicate
  std::unique_ptr<dos::TextReader> reader_;
};

struct BatchFile {
  std::unique_ptr<LineSource> source;
  // %0 is the name as typed, %1 onwards the arguments; SHIFT moves the window.
  std::vector<std::string> arguments;
  std::size_t shift = 0;
};

// Replaces %0-%9, %NAME% (empty when unset) and %% in a batch line. A "%"
// that starts no reference is dropped, as DOS does.
std::string expand_batch_line(std::string_view line, const BatchFile& batch,
                              const Environment& environment);

// The label a GOTO names or a ":" line defines: the first word, without a
// leading ":", upper case, at most 8 characters.
std::string label_key(std::string_view text);

}  // namespace command
