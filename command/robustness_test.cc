// Lines and batch files made of the characters and words the interpreter
// treats specially, in random order: none crashes the interpreter, and after
// them all its current folder is still on its drive.
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "tests/support/command_sandbox.h"

namespace command_test {
namespace {

std::string random_line(std::mt19937& random) {
  static const char* const kPieces[] = {
      "ECHO", "DIR",  "CD",   "MD",   "RD",  "DEL", "IF",  "NOT", "EXIST", "ERRORLEVEL", "GOTO",
      "SET",  "CALL", "SHIFT", "TYPE", "COPY", "REN", "PATH", " ",  " ",    "\t",         ">",
      ">>",   "<",    "|",    "%",    "%%",  "%1",  "%PATH%", "==", "=",  ":",          ".",
      "..",   "\\",   "/",    "/S",   "/B",  "/W",  "*",   "?",   "*.*",  "C:",         "Q:",
      "NUL",  "X",    "A.B",  "~VRN", "\"",  ",",   ";",   "@",   "\xFF", "\x01",       "123",
      "LONGNAMEXYZ.TEXT"};
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(0, 12);
  std::string line;
  for (int i = length(random); i > 0; --i) line += kPieces[piece(random)];
  return line;
}

TEST(Robustness, RandomLinesEndWithoutHarm) {
  Sandbox sandbox;
  sandbox.write("WORK/A.B", "x");
  std::mt19937 random(20261222);
  for (int i = 0; i < 3000; ++i) {
    std::string line = random_line(random);
    sandbox.run(line);  // stdin is empty: every question is answered "no"
  }
  // Random batch files too, with references; without jumps and calls, which
  // could loop for ever as a batch file may.
  for (int i = 0; i < 50; ++i) {
    std::string batch;
    while (std::count(batch.begin(), batch.end(), '\n') < 8) {
      std::string line = random_line(random);
      if (line.find("GOTO") == std::string::npos && line.find("CALL") == std::string::npos) {
        batch += line + "\r\n";
      }
    }
    sandbox.write("WORK/R.BAT", batch);
    sandbox.run("CD C:\\WORK");
    sandbox.run("R %1 a,b");
  }
  std::string here = fs::current_path().string();
  std::string root = fs::canonical(sandbox.root()).string();
  EXPECT_EQ(here.substr(0, root.size()), root);
}

}  // namespace
}  // namespace command_test
