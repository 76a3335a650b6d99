/*
 * Gives interpreter tests a temporary drive and three in-memory files as standard streams. A run
 * rewinds and empties the streams, executes one line, then reads the output back from the same
 * descriptors, so file offsets are shared state that each helper resets before relying on it.
 */
#include "tests/support/command_sandbox.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "dos/full_io.h"
#include "tests/support/drive_view.h"

namespace command_test {

namespace {

// Close-on-exec keeps this descriptor out of programs started by exec; a copy made with dup2 does
// survive.
int memory_file(const char* name) {
  int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("memfd_create failed");
  return fd;
}

// Truncating does not move the offset, so without the first seek a shorter write would land after
// a gap of zero bytes. The second seek lets the reader start at byte 0.
void reset(int fd, std::string_view content) {
  if (::ftruncate(fd, 0) != 0) throw std::runtime_error("ftruncate failed");
  ::lseek(fd, 0, SEEK_SET);
  if (!dos::write_all(fd, content)) throw std::runtime_error("write failed");
  ::lseek(fd, 0, SEEK_SET);
}

std::string contents(int fd) {
  std::string result;
  ::lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) result.append(buffer, got);
  return result;
}

}  // namespace

Sandbox::Sandbox(std::optional<std::string> path, dos::BundledPrograms bundled) {
  fs::create_directories(host("WORK"));
  fs::create_directories(host("BIN"));
  view_ = test_support::drive_view(root(), host("WORK"));
  in_ = memory_file("in");
  out_ = memory_file("out");
  err_ = memory_file("err");
  command::Environment environment;
  environment.set("PATH", path.value_or(host("BIN").string()));
  environment.set("COMSPEC", "C:\\COMMAND.COM");
  interpreter_ = std::make_unique<command::Interpreter>(*view_, std::move(environment),
                                                        command::Streams{in_, out_, err_},
                                                        bundled);
}

// Members are destroyed after this body, so the interpreter is dropped by hand before its
// descriptors close.
Sandbox::~Sandbox() {
  interpreter_.reset();
  ::close(in_);
  ::close(out_);
  ::close(err_);
}

void Sandbox::write(std::string_view relative, std::string_view bytes) const {
  fs::create_directories(host(relative).parent_path());
  test_support::write_file(host(relative), bytes);
}

std::string Sandbox::read(std::string_view relative) const {
  return test_support::read_file(host(relative));
}

void Sandbox::fake_program(std::string_view name, int exit_code) const {
  fs::path program = host("BIN") / name;
  fs::path log = host("BIN") / (std::string(name) + ".log");
  test_support::write_file(program, "#!/bin/sh\necho \"$@\" >> '" + log.string() + "'\nexit " +
                                        std::to_string(exit_code) + "\n");
  ::chmod(program.c_str(), 0755);
}

// Clearing all three streams first limits the transcript to this line; the interpreter itself
// carries over between calls.
Transcript Sandbox::run(std::string_view line, std::string_view input) {
  reset(in_, input);
  reset(out_, {});
  reset(err_, {});
  interpreter_->run_line(line);
  return {contents(out_), contents(err_)};
}

std::string Sandbox::read_stream(Stream stream) const {
  return contents(stream == Stream::out ? out_ : err_);
}

// Every newline gains a CR, even one that already has it: "a\r\n" becomes "a\r\r\n".
std::string crlf(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

}  // namespace command_test
