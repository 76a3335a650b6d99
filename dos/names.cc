#include "dos/names.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "dos/code_page.h"

namespace dos {

namespace {

// The bytes a DOS file name may hold besides capitals and digits: the
// signs below, and the capitals and signs of code page 437's upper half but
// its blank (0xFF).
bool is_dos_character(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  if (c >= 0x80 && c < 0xFF) return dos_upper(c) == c;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '-':
    case '@':
    case '^':
    case '_':
    case '`':
    case '{':
    case '}':
    case '~':
      return true;
    default:
      return false;
  }
}

bool all_dos_characters(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return is_dos_character(static_cast<unsigned char>(c)); });
}

// A host name split at its last dot: ".profile" has an empty stem.
struct LongParts {
  std::string_view stem;
  std::string_view ext;
  bool has_dot = false;
};

LongParts split_long(std::string_view host_name) {
  std::size_t dot = host_name.rfind('.');
  if (dot == std::string_view::npos) return {host_name, {}, false};
  return {host_name.substr(0, dot), host_name.substr(dot + 1), true};
}

// In DOS letters, with every byte outside the DOS set and every "~" removed.
std::string alias_filter(std::string_view text) {
  std::string out;
  for (char c : dos_letters(text)) {
    if (c != '~' && is_dos_character(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

std::string alias_stem(const std::string& basis, int number) {
  std::string digits = std::to_string(number);
  std::size_t room = 8 - 1 - std::min<std::size_t>(digits.size(), 7);
  std::string stem(basis, 0, std::min(room, basis.size()));
  stem.push_back('~');
  stem.append(digits);
  return stem;
}

std::string alias_ext(std::string_view host_ext) { return alias_filter(host_ext).substr(0, 3); }

std::string join_name(const std::string& stem, const std::string& ext) {
  return ext.empty() ? stem : stem + "." + ext;
}

std::string_view dos_stem(std::string_view dos_name) {
  return dos_name.substr(0, dos_name.find('.'));
}

// Hands out alias numbers for one basis, never one whose stem is taken.
class AliasNumbers {
 public:
  explicit AliasNumbers(std::set<std::string>& taken_stems) : taken_(taken_stems) {}

  int next(const std::string& basis) {
    int& counter = counters_[basis];
    for (;;) {
      ++counter;
      std::string stem = alias_stem(basis, counter);
      if (taken_.insert(stem).second) return counter;
    }
  }

 private:
  std::set<std::string>& taken_;
  std::map<std::string, int> counters_;
};

}  // namespace

std::string dos_letters(std::string_view host_name) {
  if (is_ascii(host_name)) return to_upper_ascii(host_name);
  std::string out;
  if (!is_valid_utf8(host_name)) {
    for (const char c : to_upper_ascii(host_name)) out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    return out;
  }
  for (std::size_t at = 0; at < host_name.size();) {
    const std::optional<unsigned char> byte = cp437_byte(next_character(host_name, at));
    out += byte && *byte >= 0x20 ? static_cast<char>(dos_upper(*byte)) : '?';
  }
  return out;
}

std::string host_form(std::string_view dos_name) {
  return to_utf8(dos_name, CodePage::cp437).value_or(std::string(dos_name));
}

bool is_device_name(std::string_view dos_name) {
  std::string stem = to_upper_ascii(dos_stem(dos_name));
  static const char* const devices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                        "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  for (const char* device : devices) {
    if (stem == device) return true;
  }
  return false;
}

bool is_plain_short_name(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view stem = name.substr(0, dot);
  if (stem.empty() || stem.size() > 8 || !all_dos_characters(stem)) return false;
  if (dot != std::string_view::npos) {
    std::string_view ext = name.substr(dot + 1);
    if (ext.empty() || ext.size() > 3 || !all_dos_characters(ext)) return false;
  }
  return !is_device_name(name);
}

std::vector<NameEntry> short_names(const std::vector<std::string>& host_names) {
  return short_names_beside(host_names, NamesHeld{});
}

void NamesHeld::hold(const std::string& host_name, const std::string& dos_name) {
  dos_names.insert(dos_name);
  std::string_view stem = dos_stem(dos_name);
  if (stem.find('~') == std::string_view::npos) return;
  alias_stems.emplace(stem);
  if (dos_name != dos_letters(host_name))
    alias_stem_of_long_stem.emplace(std::string(split_long(host_name).stem), std::string(stem));
}

std::vector<NameEntry> short_names_beside(const std::vector<std::string>& host_names,
                                          const NamesHeld& held) {
  // Work on the sorted set so that nothing depends on the caller's order.
  std::vector<std::size_t> order(host_names.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (!std::is_sorted(host_names.begin(), host_names.end())) {
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });
  }

  std::vector<std::string> dos_of(host_names.size());  // by place in host_names
  // Stems of the plain names and given aliases; a plain stem without "~"
  // can never be an alias's, so only the others are kept.
  std::set<std::string> taken_stems = held.alias_stems;
  std::unordered_set<std::string> new_names;  // every DOS name handed out here
  new_names.reserve(host_names.size());
  auto taken = [&](const std::string& name) { return new_names.count(name) || held.dos_names.count(name); };
  std::vector<std::size_t> need_alias;  // in byte order
  std::vector<std::size_t> repeats;     // a name given twice: its place, then its first one's

  const std::string* previous = nullptr;
  std::size_t first = 0;
  for (std::size_t i : order) {
    const std::string& host = host_names[i];
    if (previous && *previous == host) {
      repeats.push_back(i);
      repeats.push_back(first);
      continue;
    }
    previous = &host;
    first = i;
    std::string upper = dos_letters(host);
    std::string_view stem = dos_stem(upper);
    const bool has_tilde = stem.find('~') != std::string_view::npos;
    // The smallest host name in byte order keeps a plain name it shares; a
    // plain name that looks like an alias already held is not offered.
    if (is_plain_short_name(upper) && !taken(upper) &&
        !(has_tilde && held.alias_stems.count(std::string(stem)))) {
      if (has_tilde) taken_stems.emplace(stem);
      new_names.insert(upper);
      dos_of[i] = std::move(upper);
    } else {
      need_alias.push_back(i);
    }
  }

  if (!need_alias.empty()) {
    // Group the names needing an alias by their long stem (names of one
    // stem are adjacent in byte order only by chance, so group explicitly),
    // and the stems by their basis, both in byte order.
    std::map<std::string_view, std::vector<std::size_t>> names_of_stem;
    for (std::size_t i : need_alias) names_of_stem[split_long(host_names[i]).stem].push_back(i);
    std::map<std::string, std::vector<std::string_view>> stems_of_basis;
    for (const auto& [stem, names] : names_of_stem) {
      std::string basis = alias_filter(stem);
      if (basis.size() > 6) basis.resize(6);
      if (basis.empty()) basis.push_back('_');
      stems_of_basis[basis].push_back(stem);
    }

    AliasNumbers numbers(taken_stems);
    for (const auto& [basis, stems] : stems_of_basis) {
      for (std::string_view stem : stems) {
        // A long stem that holds an alias already shares its number.
        auto known = held.alias_stem_of_long_stem.find(std::string(stem));
        std::string shared_stem = known != held.alias_stem_of_long_stem.end()
                                      ? known->second
                                      : alias_stem(basis, numbers.next(basis));
        for (std::size_t i : names_of_stem[stem]) {
          std::string ext = alias_ext(split_long(host_names[i]).ext);
          std::string name = join_name(shared_stem, ext);
          // Two names of one stem that shorten alike: the later one gets a
          // number of its own.
          if (taken(name)) name = join_name(alias_stem(basis, numbers.next(basis)), ext);
          new_names.insert(name);
          dos_of[i] = std::move(name);
        }
      }
    }
  }
  for (std::size_t k = 0; k < repeats.size(); k += 2) dos_of[repeats[k]] = dos_of[repeats[k + 1]];

  std::vector<NameEntry> result;
  result.reserve(host_names.size());
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    result.push_back({host_names[i], std::move(dos_of[i])});
  }
  return result;
}

namespace {

// The DOS name a lookup or a creation means: upper case, a final dot
// dropped ("DOCS." is "DOCS").
std::string normal_dos_name(std::string_view dos_name) {
  std::string name = dos_upper(dos_name);
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

bool has_upper_case(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string derived_host_name(const std::string& dos_name, const std::vector<NameEntry>& siblings) {
  std::string_view stem = dos_stem(dos_name);
  const NameEntry* model = nullptr;
  for (const NameEntry& sibling : siblings) {
    if (dos_stem(sibling.dos_name) != stem) continue;
    if (!model || sibling.host_name < model->host_name) model = &sibling;
  }
  if (!model) return {};
  return host_name_after(dos_name, model->host_name);
}

}  // namespace

std::string host_name_after(std::string_view dos_name, std::string_view sibling) {
  LongParts host = split_long(sibling);
  std::size_t dot = dos_name.find('.');
  if (dot == std::string::npos) return std::string(host.stem);
  std::string ext(dos_name.substr(dot + 1));
  std::string_view case_model = host.has_dot ? host.ext : host.stem;
  if (!has_upper_case(case_model)) {
    for (char& c : ext) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return std::string(host.stem) + "." + host_form(ext);
}

std::string numbered_host_name(std::string_view host_name, int number) {
  LongParts parts = split_long(host_name);
  std::string name(parts.stem);
  name += " (" + std::to_string(number) + ")";
  if (parts.has_dot) name += "." + std::string(parts.ext);
  return name;
}


std::string host_name_for_new(std::string_view dos_name, const std::vector<NameEntry>& siblings) {
  std::string wanted = normal_dos_name(dos_name);
  std::string derived = derived_host_name(wanted, siblings);
  if (derived.empty() || derived == host_form(wanted)) return host_form(wanted);
  // The derived name must show as the wanted DOS name once it exists, and
  // must not be a host name already there.
  std::string derived_upper = dos_letters(derived);
  bool upper_taken = false;
  for (const NameEntry& sibling : siblings) {
    if (sibling.host_name == derived) return host_form(wanted);
    upper_taken = upper_taken || dos_letters(sibling.host_name) == derived_upper;
  }
  // A plain name that no other host name shares shows as itself whatever
  // else the directory holds: no need for the whole table.
  if (derived_upper == wanted && is_plain_short_name(wanted) && !upper_taken) return derived;
  std::vector<std::string> names;
  names.reserve(siblings.size() + 1);
  for (const NameEntry& sibling : siblings) names.push_back(sibling.host_name);
  names.push_back(derived);
  std::vector<NameEntry> after = short_names(names);
  if (after.back().dos_name != wanted) return host_form(wanted);
  return derived;
}

bool has_wildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

}  // namespace dos
