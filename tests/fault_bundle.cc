// A test build of the one executable whose LHA.EXE and PKZIP.EXE can be
// made to fail from inside, in the forked child, as a fault of theirs would:
// VORNALE_TEST_FAULT="TOOL HOW TEXT" makes TOOL (LHA.EXE or PKZIP.EXE), when
// an argument contains TEXT, end or start as HOW says:
//   segv, abort, kill  the signal, raised at once
//   int, term, hup     that stop signal pending as the tool begins its work
//   memory             the address space limited to what the tool holds
//                      when it begins: no memory or thread more
#include <sys/resource.h>
#include <unistd.h>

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
  return real(argc, argv);
}

int lha_exe(int argc, char** argv) { return faulty("LHA.EXE", lha::lha_exe_main, argc, argv); }
int pkzip_exe(int argc, char** argv) { return faulty("PKZIP.EXE", pkzip::pkzip_exe_main, argc, argv); }

}  // namespace

int main(int argc, char** argv) { return bundle::run(argc, argv, bundle::programs(lha_exe, pkzip_exe)); }
