// A DOS sandbox for the interpreter's tests: drive C on a fresh folder with
// C:\WORK current, an interpreter over it whose streams are memory files,
// and small helpers to make files and fake programs.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "command/interpreter.h"
#include "tests/support/test_support.h"

namespace command_test {

namespace fs = std::filesystem;

struct Transcript {
  std::string out;
  std::string err;
};

class Sandbox {
 public:
  // PATH is the host folder BIN of the drive unless `path` is given;
  // `bundled` are the interpreter's programs started without exec.
  explicit Sandbox(std::optional<std::string> path = std::nullopt,
                   dos::BundledPrograms bundled = {});
  ~Sandbox();

  const fs::path& root() const { return temp_.path(); }
  fs::path host(std::string_view relative) const { return root() / relative; }
  void write(std::string_view relative, std::string_view bytes) const;
  std::string read(std::string_view relative) const;
  bool exists(std::string_view relative) const { return fs::exists(host(relative)); }
  // A host shell script "exit N" in BIN, that also appends its arguments
  // to BIN/<name>.log.
  void fake_program(std::string_view name, int exit_code) const;

  // Runs one line (as after /C) with `input` as standard input.
  Transcript run(std::string_view line, std::string_view input = {});

  // What the streams hold since the last run().
  enum class Stream { out, err };
  std::string read_stream(Stream stream) const;

  command::Interpreter& interpreter() { return *interpreter_; }
  dos::View& view() { return *view_; }

 private:
  test_support::TempDir temp_;
  std::optional<dos::View> view_;
  int in_ = -1, out_ = -1, err_ = -1;
  std::unique_ptr<command::Interpreter> interpreter_;
};

// CR LF line ends, for building expected output.
std::string crlf(std::string_view text_with_newlines);

}  // namespace command_test
