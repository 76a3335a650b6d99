/*
 * Readies the process before it runs DOS programs: descriptors 0 to 2 are filled, the executable's
 * folder is found, and that folder goes into COMSPEC and PATH.
 */
#include "platform/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace platform {

void open_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    // Going up from 0 matters: with 0 and 1 closed, the first open yields 0 and the next 1.
    if (::fcntl(fd, F_GETFD) != -1) continue;
    // open gives the lowest free descriptor: this one.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

std::filesystem::path bundle_directory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return self.parent_path();
}

void supply_system_environment(const std::filesystem::path& bundle_dir) {
  // A COMSPEC set to an empty string counts as set.
  if (std::getenv("COMSPEC") == nullptr) {
    ::setenv("COMSPEC", (bundle_dir / "COMMAND.COM").c_str(), 1);
  }
  const char* path = std::getenv("PATH");
  std::string value = path != nullptr ? path : "";
  if (!value.empty()) value += ':';
  value += bundle_dir.string();
  ::setenv("PATH", value.c_str(), 1);
}

}  // namespace platform
