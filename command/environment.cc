#include "command/environment.h"

#include "dos/names.h"

namespace command {

Environment Environment::from_block(char** block) {
  Environment environment;
  for (char** entry = block; entry && *entry; ++entry) {
    std::string_view text(*entry);
    auto equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    environment.vars_.emplace_back(std::string(text.substr(0, equals)),
                                   std::string(text.substr(equals + 1)));
  }
  return environment;
}

std::vector<std::pair<std::string, std::string>>::iterator Environment::find(
    std::string_view name) {
  for (auto it = vars_.begin(); it != vars_.end(); ++it) {
    if (it->first == name) return it;
  }
  std::string upper = dos::to_upper_ascii(name);
  for (auto it = vars_.begin(); it != vars_.end(); ++it) {
    if (dos::to_upper_ascii(it->first) == upper) return it;
  }
  return vars_.end();
}

std::optional<std::string> Environment::get(std::string_view name) const {
  auto it = const_cast<Environment*>(this)->find(name);
  if (it == vars_.end()) return std::nullopt;
  return it->second;
}

void Environment::set(std::string_view name, std::string_view value) {
  auto it = find(name);
  if (value.empty()) {
    if (it != vars_.end()) vars_.erase(it);
    return;
  }
  if (it != vars_.end()) {
    it->second = std::string(value);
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
