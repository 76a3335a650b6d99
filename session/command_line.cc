#include "session/command_line.h"

#include <string>

#include "dos/names.h"

namespace vornale {

namespace {

// Only spaces count as blanks: a tab is an ordinary character.
std::string without_trailing_spaces(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool contains(const std::string& text, std::string_view marker) {
  return text.find(marker) != std::string::npos;
}

// The tail from its first non-space up to a CR or NUL, in capitals.
std::string normalised_tail(std::string_view tail) {
  std::size_t start = 0;
  while (start < tail.size() && tail[start] == ' ') ++start;
  std::string text;
  for (std::size_t i = start; i < tail.size(); ++i) {
    if (tail[i] == '\r' || tail[i] == '\0') break;
    // Only the ASCII letters change; bytes 128-255 (accented letters) stay.
    text.push_back(dos::to_upper_ascii(tail[i]));
  }
  return without_trailing_spaces(std::move(text));
}

// The spec up to its last backslash. A spec whose only directory part is a
// drive ("D:*.LZH") keeps the drive, so that the listed names are looked for
// on that drive and not in the current directory of the current drive.
// Taken before "/B" is appended; "/B" holds no backslash anyway.
std::string directory_prefix_of(const std::string& file_spec) {
  std::size_t last_backslash = file_spec.rfind('\\');
  if (last_backslash != std::string::npos) return file_spec.substr(0, last_backslash + 1);
  bool drive_only = file_spec.size() >= 2 && file_spec[1] == ':' && file_spec[0] >= 'A' && file_spec[0] <= 'Z';
  return drive_only ? file_spec.substr(0, 2) : std::string();
}

// The normalised tail without "/N" and what follows it.
std::string spec_text_of(std::string_view tail) {
  const std::string text = normalised_tail(tail);
  return without_trailing_spaces(text.substr(0, text.find("/N")));
}

// The recursive listing must come bare, one path per line: "/B" goes after
// a file spec that holds "/S" and no "/B". True for a recursive listing.
bool append_bare_switch(std::string& file_spec) {
  if (!contains(file_spec, "/S")) return false;
  if (!contains(file_spec, "/B")) file_spec += "/B";
  return true;
}

}  // namespace

TailWord tail_word(std::string_view command_tail) {
  const std::string text = normalised_tail(command_tail);
  return text == "/?" ? TailWord::help : TailWord::none;
}

void read_listed_spec(ListedSpec& spec, std::string_view spec_tail) {
  spec.file_spec = spec_text_of(spec_tail);
  spec.directory_prefix = directory_prefix_of(spec.file_spec);
  spec.recursive_search = append_bare_switch(spec.file_spec);
}

bool takes_help_course(std::string_view command_tail) {
  return tail_word(command_tail) == TailWord::help || spec_text_of(command_tail).empty();
}

void read_command_line(SessionState& state, std::string_view command_tail) {
  state.help_requested = 0;
  state.keep_archives = 0;
  state.command_text = normalised_tail(command_tail);
  if (tail_word(command_tail) == TailWord::help) state.command_text.clear();

  // "/N" and everything after it (a "/S" included) leave the file spec.
  if (std::size_t keep = state.command_text.find("/N"); keep != std::string::npos) {
    state.keep_archives = 1;
    state.command_text = without_trailing_spaces(state.command_text.substr(0, keep));
  }

  state.file_spec = state.command_text;
  if (state.file_spec.empty()) state.help_requested = 1;

  state.directory_prefix = directory_prefix_of(state.file_spec);

  state.recursive_search = append_bare_switch(state.file_spec);
}

LogOption take_log_option(std::vector<std::string>& words) {
  constexpr std::string_view kOption = "--log";
  LogOption log;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") {
      rest.insert(rest.end(), words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
      break;
    }
    if (word == kOption && i + 1 < words.size()) {
      log = {true, words[++i], ""};
    } else if (word.rfind(std::string(kOption) + "=", 0) == 0 && word.size() > kOption.size() + 1) {
      log = {true, word.substr(kOption.size() + 1), ""};
    } else if (word == kOption || word == std::string(kOption) + "=") {
      log.problem = "the option --log needs a file: --log FILE or --log=FILE";
      return log;
    } else {
      rest.push_back(word);
    }
  }
  words = std::move(rest);
  return log;
}

}  // namespace vornale
