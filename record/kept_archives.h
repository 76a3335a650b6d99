// The archives a run kept, with why, for the list the run ends with. Held
// compactly: one buffer of host paths and reasons, so that a run that keeps
// thousands of archives costs a few bytes more per archive.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vornale {

class KeptArchives {
 public:
  // `host_path` and `reason` as bytes (a host name need not be UTF-8); a
  // NUL byte, which neither can hold, ends them.
  void add(std::string_view host_path, std::string_view reason) {
    append(host_path);
    append(reason);
    ++count_;
  }
  std::size_t count() const { return count_; }

  // Each kept archive in the order kept.
  void for_each(const std::function<void(std::string_view host_path, std::string_view reason)>& visit) const {
    std::string_view rest = entries_;
    while (!rest.empty()) {
      const std::string_view path = take(rest);
      const std::string_view reason = take(rest);
      visit(path, reason);
    }
  }

 private:
  void append(std::string_view text) {
    entries_.append(text.substr(0, text.find('\0')));
    entries_.push_back('\0');
  }
  static std::string_view take(std::string_view& rest) {
    const std::size_t end = rest.find('\0');
    const std::string_view taken = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return taken;
  }

  std::string entries_;  // path NUL reason NUL, for each archive
  std::size_t count_ = 0;
};

}  // namespace vornale
