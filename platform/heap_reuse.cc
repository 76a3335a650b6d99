#include "platform/heap_reuse.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace platform {
namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
// Set for the start again only: the first start's GLIBC_TUNABLES, "=" and
// its value, or "-" when it had none.
constexpr const char* kFirstTunables = "VORNALE_FIRST_GLIBC_TUNABLES";
constexpr std::string_view kCacheCount = "glibc.malloc.tcache_count";
constexpr std::string_view kCacheSetting = "glibc.malloc.tcache_count=256";

void put_back(const char* first) {
  if (first[0] == '=') {
    ::setenv(kTunables, first + 1, 1);
  } else {
    ::unsetenv(kTunables);
  }
  ::unsetenv(kFirstTunables);
}

}  // namespace

void reuse_freed_blocks_first(char** argv) {
  if (const char* first = std::getenv(kFirstTunables)) {
    put_back(first);
    return;
  }
  const char* tunables = std::getenv(kTunables);
  if (tunables != nullptr && std::string_view(tunables).find(kCacheCount) != std::string_view::npos) return;
  const std::string first = tunables != nullptr ? "=" + std::string(tunables) : "-";
  std::string tuned = tunables != nullptr && tunables[0] != '\0' ? std::string(tunables) + ":" : "";
  tuned += kCacheSetting;
  ::setenv(kFirstTunables, first.c_str(), 1);
  ::setenv(kTunables, tuned.c_str(), 1);
  // By the program's own path, so that the process keeps its name (ps,
  // pkill); /proc/self/exe would name it "exe".
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length > 0) {
    path[length] = '\0';
    ::execv(path, argv);
  }
  put_back(first.c_str());
}

}  // namespace platform
