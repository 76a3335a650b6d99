// A test build of the one executable whose LHA.EXE and PKZIP.EXE can be
// made to fail from inside, in the forked child, as a fault of theirs would:
// VORNALE_TEST_FAULT="TOOL HOW TEXT" makes TOOL (LHA.EXE or PKZIP.EXE), when
// an argument contains TEXT, end or start as HOW says:
//   segv, abort, kill  the signal, raised at once
//   int, term, hup     that stop signal pending as the tool begins its work
//   memory             the address space limited to what the tool holds
//                      when it begins: no memory or thread more
//   term-after         the tool's whole work done, SIGTERM sent to the
//                      process that started it before the tool ends
// VORNALE_TEST_HOST_FAULT="CALL NAME ERRNO" makes a host call of any of the
// four programs fail with that errno (a number, or ENOSPC, EIO, EACCES)
// when the file or folder it concerns has the last part NAME, as a full
// disk or an unreadable folder would, whoever runs the test (root reads
// every folder):
//   openat    the creation of a file NAME (an open with O_CREAT), as when
//             no inode is free
//   write     a write to a descriptor open on NAME
//   close     the close of such a descriptor (the descriptor is closed)
//   mkdirat   the making of a folder NAME
//   opendir   the opening of the folder NAME for reading its names
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bundle/programs.h"
#include "dos/bundled_programs.h"
#include "tools/lha/lha_exe.h"
#include "tools/pkzip/pkzip_exe.h"

namespace {

bool fault_asked(const std::string& tool, int argc, char** argv, std::string& how) {
  const char* value = std::getenv("VORNALE_TEST_FAULT");
  if (value == nullptr) return false;
  std::istringstream words(value);
  std::string named, text;
  words >> named >> how >> text;
  if (named != tool) return false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).find(text) != std::string::npos) return true;
  }
  return false;
}

long address_space_in_use() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::atol(line.c_str() + 7) * 1024;
  }
  return 0;
}

void pend(int signal_number) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  ::raise(signal_number);
}

int faulty(const std::string& tool, dos::ProgramEntry real, int argc, char** argv) {
  std::string how;
  if (fault_asked(tool, argc, argv, how)) {
    if (how == "segv") ::raise(SIGSEGV);
    if (how == "abort") std::abort();
    if (how == "kill") ::raise(SIGKILL);
    if (how == "int") pend(SIGINT);
    if (how == "term") pend(SIGTERM);
    if (how == "hup") pend(SIGHUP);
    if (how == "memory") {
      const rlimit limit{static_cast<rlim_t>(address_space_in_use()), RLIM_INFINITY};
      ::setrlimit(RLIMIT_AS, &limit);
    }
  }
  const int code = real(argc, argv);
  if (how == "term-after" && fault_asked(tool, argc, argv, how)) ::kill(::getppid(), SIGTERM);
  return code;
}

struct HostFault {
  std::string call;
  std::string name;
  int error_number = 0;
};

int errno_named(const std::string& word) {
  if (word == "ENOSPC") return ENOSPC;
  if (word == "EIO") return EIO;
  if (word == "EACCES") return EACCES;
  if (word == "EDQUOT") return EDQUOT;
  return std::atoi(word.c_str());
}

const HostFault& host_fault() {
  static const HostFault fault = [] {
    HostFault read;
    if (const char* value = std::getenv("VORNALE_TEST_HOST_FAULT")) {
      std::istringstream words(value);
      std::string number;
      words >> read.call >> read.name >> number;
      read.error_number = errno_named(number);
    }
    return read;
  }();
  return fault;
}

bool last_part_is(std::string_view path, const std::string& name) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return path.substr(slash == std::string_view::npos ? 0 : slash + 1) == name;
}

// Whether `call` on `path` is to fail; errno is then set.
bool faulted(const char* call, std::string_view path) {
  const HostFault& fault = host_fault();
  if (fault.call != call || fault.error_number == 0 || !last_part_is(path, fault.name)) return false;
  errno = fault.error_number;
  return true;
}

bool faulted_fd(const char* call, int fd) {
  if (host_fault().call != call) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t length = ::readlink(link, target, sizeof target - 1);
  return length > 0 && faulted(call, std::string_view(target, static_cast<std::size_t>(length)));
}

}  // namespace

// The host calls the programs make, failing on request; every other call
// goes to the system as it would without them.
extern "C" ssize_t write(int fd, const void* data, size_t size) {
  if (faulted_fd("write", fd)) return -1;
  return ::syscall(SYS_write, fd, data, size);
}

extern "C" int close(int fd) {
  const bool fails = faulted_fd("close", fd);
  const int error = errno;
  const long closed = ::syscall(SYS_close, fd);
  if (fails) {
    errno = error;
    return -1;
  }
  return static_cast<int>(closed);
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, unsigned));
    va_end(arguments);
  }
  if ((flags & O_CREAT) != 0 && faulted("openat", path)) return -1;
  return static_cast<int>(::syscall(SYS_openat, folder, path, flags, mode));
}

extern "C" int mkdirat(int folder, const char* path, mode_t mode) {
  if (faulted("mkdirat", path)) return -1;
  return static_cast<int>(::syscall(SYS_mkdirat, folder, path, mode));
}

extern "C" DIR* opendir(const char* path) {
  if (faulted("opendir", path)) return nullptr;
  using Real = DIR* (*)(const char*);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "opendir"));
  return real(path);
}

namespace {

int lha_exe(int argc, char** argv) { return faulty("LHA.EXE", lha::lha_exe_main, argc, argv); }
int pkzip_exe(int argc, char** argv) { return faulty("PKZIP.EXE", pkzip::pkzip_exe_main, argc, argv); }

}  // namespace

int main(int argc, char** argv) { return bundle::run(argc, argv, bundle::programs(lha_exe, pkzip_exe)); }
