/*
 * Keeps the variables as an ordered list of name and value pairs. Lookup and change share one
 * search, so a set touches the very entry a get with the same name would return.
 */
#include "command/environment.h"

#include "dos/names.h"

namespace command {

Environment Environment::from_block(char** block) {
  Environment environment;
  // A null block gives an empty environment.
  for (char** entry = block; entry && *entry; ++entry) {
    std::string_view text(*entry);
    auto equals = text.find('=');
    // The first "=" splits the entry, so "A=B=C" gives A the value "B=C"; an entry without "=" or
    // without a name is skipped.
    if (equals == std::string_view::npos || equals == 0) continue;
    environment.vars_.emplace_back(std::string(text.substr(0, equals)),
                                   std::string(text.substr(equals + 1)));
  }
  return environment;
}

std::size_t Environment::index_of(std::string_view name) const {
  // The exact pass must finish first: with "Path" ahead of "PATH" in the list, asking for "PATH"
  // still finds the second one.
  for (std::size_t i = 0; i < vars_.size(); ++i) {
    if (vars_[i].first == name) return i;
  }
  std::string upper = dos::to_upper_ascii(name);
  for (std::size_t i = 0; i < vars_.size(); ++i) {
    if (dos::to_upper_ascii(vars_[i].first) == upper) return i;
  }
  return vars_.size();
}

std::optional<std::string> Environment::get(std::string_view name) const {
  std::size_t index = index_of(name);
  if (index == vars_.size()) return std::nullopt;
  return vars_[index].second;
}

void Environment::set(std::string_view name, std::string_view value) {
  std::size_t index = index_of(name);
  if (value.empty()) {
    if (index < vars_.size()) vars_.erase(vars_.begin() + static_cast<std::ptrdiff_t>(index));
    return;
  }
  if (index < vars_.size()) {
    // The entry keeps its place and its spelling: setting "PATH" when just "Path" exists changes
    // the value under "Path".
    vars_[index].second = std::string(value);
  } else {
    vars_.emplace_back(std::string(name), std::string(value));
  }
}

std::vector<std::string> Environment::entries() const {
  std::vector<std::string> result;
  result.reserve(vars_.size());
  for (const auto& [name, value] : vars_) result.push_back(name + "=" + value);
  return result;
}

}  // namespace command
