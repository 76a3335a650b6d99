/*
 * Supplies batch lines from a host file, expands their %-references and reduces labels to
 * comparable keys. The source keeps one descriptor for seeking, and each rewind builds a fresh
 * reader on a duplicate of it.
 */
#include "command/batch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "command/command_line.h"
#include "dos/names.h"

namespace command {

std::unique_ptr<FileLineSource> FileLineSource::open(const std::filesystem::path& host_path) {
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto source = std::unique_ptr<FileLineSource>(new FileLineSource(fd));
  // The first rewind builds the reader, so a file that cannot seek, such as a pipe, is refused
  // here.
  if (!source->rewind()) return nullptr;
  return source;
}

FileLineSource::FileLineSource(int fd) : fd_(fd) {}

bool FileLineSource::rewind() {
  // The old reader goes first, so a failure below leaves none and next_line() reports the end. The
  // duplicate shares its file offset with fd_, so the seek also sets where the new reader starts.
  reader_.reset();
  if (::lseek(fd_.get(), 0, SEEK_SET) < 0) return false;
  int copy = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  reader_ = std::make_unique<dos::TextReader>(copy);
  return true;
}

std::optional<std::string> FileLineSource::next_line() {
  if (!reader_ || reader_->at_end()) return std::nullopt;
  auto line = reader_->read_line();
  if (!line.ok()) return std::nullopt;
  return std::move(line.value);
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string expand_batch_line(std::string_view line, const BatchFile& batch,
                              const Environment& environment) {
  std::string result;
  result.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c != '%') {
      result.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= line.size()) break;  // a lone final "%" is dropped
    char next = line[i + 1];
    if (next == '%') {
      result.push_back('%');
      i += 2;
      continue;
    }
    if (is_digit(next)) {
      // With shift 1, %1 takes arguments[2]; an index past the end adds nothing.
      std::size_t index = batch.shift + static_cast<std::size_t>(next - '0');
      if (index < batch.arguments.size()) result += batch.arguments[index];
      i += 2;
      continue;
    }
    std::size_t close = line.find('%', i + 1);
    if (close == std::string_view::npos) {
      ++i;  // no closing "%": the "%" alone goes
      continue;
    }
    std::string_view name = line.substr(i + 1, close - i - 1);
    // The value is not scanned again, so a "%" inside it stays.
    if (auto value = environment.get(name)) result += *value;
    i = close + 1;
  }
  return result;
}

std::string label_key(std::string_view text) {
  // Blanks are trimmed only before the colons, so ": FIN" gives an empty key.
  text = trim_leading_blanks(text);
  while (!text.empty() && text.front() == ':') text.remove_prefix(1);
  std::size_t length = 0;
  while (length < text.size() && length < 8 && !is_blank(text[length])) ++length;
  return dos::to_upper_ascii(text.substr(0, length));
}

}  // namespace command
