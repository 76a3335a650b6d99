/*
 * Sorts the arguments in one pass into flags and kept words, looking each option up whole in a
 * table that ties its spellings to the field it sets. Options may follow specs, and the first
 * unknown one ends the pass without a result.
 */
#include "session/host_options.h"

#include <string_view>

namespace vornale {
namespace {

// One option: its spellings ("" for none) and the field it sets.
struct OptionSpelling {
  std::string_view short_form;
  std::string_view long_form;
  bool HostOptions::*field;
};

constexpr OptionSpelling kOptions[] = {
    {"-n", "--dry-run", &HostOptions::dry_run},
    {"-h", "--help", &HostOptions::usage},
    {"", "--version", &HostOptions::version},
};

const OptionSpelling* option_spelled(std::string_view word) {
  for (const OptionSpelling& option : kOptions) {
    // An empty word would match the "" short form of --version, so read_host_options keeps empty
    // words out of this lookup.
    if (word == option.short_form || word == option.long_form) return &option;
  }
  return nullptr;
}

// The word as it can be shown on one line: control bytes as "?".
std::string shown(std::string_view word) {
  std::string text;
  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
  // show as "?".
  for (const char c : word.substr(0, 60)) text += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  return text;
}

}  // namespace

std::optional<HostOptions> read_host_options(const std::vector<std::string>& arguments,
                                             std::string& problem) {
  HostOptions options;
  bool options_ended = false;
  for (const std::string& word : arguments) {
    if (options_ended || word.empty() || word.front() != '-') {
      options.words.push_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    const OptionSpelling* option = option_spelled(word);
    if (option == nullptr) {
      problem = "unknown option '" + shown(word) + "'; see vornale --help";
      return std::nullopt;
    }
    options.*(option->field) = true;
  }
  return options;
}

}  // namespace vornale
