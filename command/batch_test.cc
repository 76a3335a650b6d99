// Batch files: echo and "@", labels and GOTO both ways, %-references,
// SHIFT, CALL, and a batch file started from a batch file.
#include <gtest/gtest.h>

#include "command/command_line.h"
#include "tests/support/command_sandbox.h"

namespace command_test {
namespace {

// Lines given in advance; counts rewinds to show GOTO searching from the top.
class FakeLines : public command::LineSource {
 public:
  explicit FakeLines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  std::optional<std::string> next_line() override {
    if (next_ >= lines_.size()) return std::nullopt;
    return lines_[next_++];
  }
  // Going back to index 0 replays the same lines, so a batch can loop over them as it would over a
  // file.
  bool rewind() override {
    next_ = 0;
    return true;
  }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

// The default argument makes %0 "TEST" and leaves %1 onwards empty.
Transcript run_batch(Sandbox& sandbox, std::vector<std::string> lines,
                     std::vector<std::string> arguments = {"TEST"}) {
  command::BatchFile batch;
  batch.source = std::make_unique<FakeLines>(std::move(lines));
  batch.arguments = std::move(arguments);
  sandbox.run("REM");  // empties the memory streams
  sandbox.interpreter().run_batch(std::move(batch));
  // Flushed before the streams are read back, or text still buffered would be missing from the
  // transcript.
  sandbox.interpreter().out().flush();
  return {sandbox.read_stream(Sandbox::Stream::out), sandbox.read_stream(Sandbox::Stream::err)};
}

// With echo on, a line appears after the prompt and then its output; "@" hides just its own line.
// ECHO ON is not shown itself, as echo is still off when it is read, so the prompt returns with
// the REM.
TEST(Batch, EchoStateAndHiddenLines) {
  Sandbox sandbox;
  Transcript result = run_batch(sandbox, {"ECHO one", "@ECHO two", "@ECHO OFF", "ECHO three",
                                          "  :LABEL never shown", "ECHO ON", "REM x"});
  EXPECT_EQ(result.out, crlf("\nC:\\WORK>ECHO one\none\ntwo\nthree\n\nC:\\WORK>REM x\n"));
  EXPECT_EQ(result.err, "");
}

// In the loop case N starts empty and prints "pass", then becomes "x" and prints "passx"; the test
// then compares xx with xx and leaves. A missing label ends the batch, so the line after it prints
// nothing.
TEST(Batch, GotoBothWaysAndMissingLabels) {
  Sandbox sandbox;
  struct Case {
    std::vector<std::string> lines;
    std::string out;
    std::string err;
  } cases[] = {
      {{"@ECHO OFF", "GOTO later", "ECHO skipped", ":LATER", "ECHO after"}, "after\n", ""},
      {{"@ECHO OFF", "GOTO :fin", "ECHO skipped", ":FIN"}, "", ""},
      // Backwards: the loop runs twice, then leaves forwards.
      {{"@ECHO OFF", "SET N=", ":AGAIN", "ECHO pass%N%", "IF x%N%==xx GOTO OUT", "SET N=x%N%",
        "GOTO AGAIN", ":OUT", "ECHO out"},
       "pass\npassx\nout\n", ""},
      // Only the first 8 characters of a label count; the first match wins.
      {{"@ECHO OFF", "GOTO LONGLABEL2", ":LONGLABEL1", "ECHO first", ":LONGLABEL2", "ECHO second"},
       "first\nsecond\n", ""},
      {{"@ECHO OFF", "GOTO NOWHERE", "ECHO never"}, "", "Label not found\n"},
      {{"@ECHO OFF", "GOTO", "ECHO never"}, "", "Label not found\n"},
      {{"@ECHO OFF", "IF ERRORLEVEL 0 GOTO OK", "GOTO FIN", ":OK", "ECHO ok", ":FIN"}, "ok\n", ""},
  };
  for (const auto& c : cases) {
    Transcript result = run_batch(sandbox, c.lines);
    // The second line names the case in a failure, so every case needs at least two lines.
    EXPECT_EQ(result.out, crlf(c.out)) << c.lines[1];
    EXPECT_EQ(result.err, crlf(c.err)) << c.lines[1];
  }
}

TEST(Batch, PercentReferences) {
  Sandbox sandbox;
  sandbox.interpreter().environment().set("ARCHIVE", "C:\\ARC\\X.LZH");
  // The lower-case %archive% finds the variable set in upper case. Three arguments and three
  // SHIFTs in all leave nothing in the window, so the last %1 is empty.
  Transcript result = run_batch(
      sandbox,
      {"@ECHO OFF", "ECHO %0 [%1] [%2] [%9]", "ECHO %archive% [%UNSET%]", "ECHO 100%% done",
       "ECHO lone % sign", "ECHO end%", "SHIFT", "ECHO %0 %1", "SHIFT", "SHIFT", "ECHO [%1]"},
      {"test", "first", "second"});
  EXPECT_EQ(result.out, crlf("test [first] [second] []\nC:\\ARC\\X.LZH []\n100% done\n"
                             "lone  sign\nend\nfirst second\n[]\n"));
}

TEST(Batch, LinesTooLongOnceExpandedAreRefused) {
  Sandbox sandbox;
  // Each line doubles X until the line would pass the limit.
  std::vector<std::string> lines = {"@ECHO OFF", "SET X=x"};
  // In "%X%%X%" the second "%" closes the first name, so the middle pair is not read as "%%".
  // Eleven doublings reach 2048 characters; the twelfth line would be 6 + 4096 long and is
  // refused, as is the thirteenth, hence two messages and an X still at 2048.
  for (int i = 0; i < 13; ++i) lines.push_back("SET X=%X%%X%");
  lines.push_back("ECHO %X%");
  Transcript result = run_batch(sandbox, lines);
  EXPECT_EQ(result.out, std::string(2048, 'x') + "\r\n");
  EXPECT_EQ(result.err, crlf("Line too long\nLine too long\n"));
}

TEST(Batch, FilesByNameAndOneReplacingAnother) {
  Sandbox sandbox;
  sandbox.write("WORK/FIRST.BAT",
                "@ECHO OFF\r\nECHO first %1\r\nSECOND x y\r\nECHO not reached\r\n");
  // The literal is split after \x1a because the E and C of ECHO are hex digits and would be taken
  // into the escape. The byte ends the file, so the line behind it must not print.
  sandbox.write("BIN/second.bat", "@ECHO OFF\r\nECHO second %0 %1 %2\r\n\x1a" "ECHO after end\r\n");
  sandbox.write("WORK/CALLER.BAT", "@ECHO OFF\r\nCALL SECOND z\r\nECHO back\r\n");
  sandbox.write("WORK/SELF.BAT", "@CALL SELF\r\n");
  Transcript replaced = sandbox.run("FIRST one");
  // Without CALL the second batch takes the place of the first, which never resumes. %0 is the
  // name as typed, not the file's lower-case name.
  EXPECT_EQ(replaced.out, crlf("first one\nsecond SECOND x y\n"));
  Transcript called = sandbox.run("CALLER");
  // The blank before the line end is the one between %1 and an empty %2.
  EXPECT_EQ(called.out, crlf("second SECOND z \nback\n"));
  Transcript endless = sandbox.run("SELF");
  // Each CALL nests one deeper until the interpreter refuses, so the recursion ends with a
  // message.
  EXPECT_EQ(endless.err, crlf("Insufficient memory\n"));
  // A .BAT name given in full runs the same way; EXIT ends everything.
  sandbox.write("WORK/EXITS.BAT", "@ECHO OFF\r\nECHO before\r\nEXIT\r\nECHO after\r\n");
  EXPECT_EQ(sandbox.run("exits.bat").out, crlf("before\n"));
  EXPECT_TRUE(sandbox.interpreter().exit_requested());
}

// A batch file started by a command line: each of its lines sees what the
// lines before it changed, and so does the line after the batch.
TEST(Batch, EachLineSeesWhatTheLinesBeforeChanged) {
  Sandbox sandbox;
  sandbox.write("WORK/OLD.TXT", "x");
  sandbox.write("WORK/CHANGES.BAT",
                "@ECHO OFF\r\n"
                "MD NEW\r\nIF EXIST NEW\\NUL ECHO made\r\n"
                "ECHO x >NEW\\IN.TXT\r\nIF EXIST NEW\\IN.TXT ECHO written\r\n"
                "DEL NEW\\IN.TXT\r\nIF NOT EXIST NEW\\IN.TXT ECHO deleted\r\n"
                "RD NEW\r\nIF NOT EXIST NEW\\NUL ECHO removed\r\n"
                "REN OLD.TXT RENAMED.TXT\r\nIF EXIST RENAMED.TXT IF NOT EXIST OLD.TXT ECHO renamed\r\n"
                "DIR /B >LIST.TXT\r\nTYPE LIST.TXT\r\n");
  Transcript result = sandbox.run("CHANGES");
  EXPECT_EQ(result.out, crlf("made\nwritten\ndeleted\nremoved\nrenamed\nCHANGES.BAT\nLIST.TXT\nRENAMED.TXT\n"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(sandbox.run("IF EXIST RENAMED.TXT ECHO still").out, crlf("still\n"));
}

TEST(Batch, LabelKeys) {
  struct Case {
    std::string text;
    std::string key;
  } cases[] = {{"FIN", "FIN"},          {":fin", "FIN"},         {"  :OK  rest", "OK"},
               {"LONGLABEL", "LONGLABE"}, {"", ""},              {"::x", "X"}};
  for (const auto& c : cases) EXPECT_EQ(command::label_key(c.text), c.key) << c.text;
}

}  // namespace
}  // namespace command_test
