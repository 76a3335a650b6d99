// The interpreter's environment: NAME=value entries in their order, as a
// DOS environment block holds them; programs it starts get a copy.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace command {

class Environment {
 public:
  Environment() = default;
  // From a NULL-terminated array of "NAME=value" strings (environ).
  static Environment from_block(char** block);

  // The exact name first, then a match ignoring the case of ASCII letters
  // (DOS names are upper case; host names may not be).
  std::optional<std::string> get(std::string_view name) const;
  // Replaces or appends; an empty value removes the entry.
  void set(std::string_view name, std::string_view value);

  // "NAME=value" strings in order.
  std::vector<std::string> entries() const;

 private:
  // The index of the entry `get` would pick, or vars_.size().
  std::size_t index_of(std::string_view name) const;

  std::vector<std::pair<std::string, std::string>> vars_;
};

}  // namespace command
