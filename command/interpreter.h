// The command interpreter: runs command lines over the DOS view, with its
// built-ins, redirections, batch files and external programs. All its state
// is this one object: the view, the environment, the echo flag, the
// errorlevel, the streams and the batch file being run.
//
// Choices where DOS leaves room or a host differs:
// - Its own output is CP437 bytes with CR LF line ends on `out`; every
//   message goes to `err`, after the output written before it.
// - Pipes ("|") are not supported: such a line gives "Syntax error" and
//   runs nothing. Lines longer than kMaxLineLength give "Line too long".
// - %-references are expanded in batch lines only, never in a line given
//   directly; nothing else is expanded anywhere, and no host shell is used.
// - With echo on, a batch line is shown as DOS shows it: an empty line, the
//   prompt ("C:\WORK>") and the line after expansion.
// - An external program's exit code & 0xFF becomes the ERRORLEVEL; one
//   killed by a signal gives 128 + the signal, so it counts as a failure.
//   Built-ins leave the ERRORLEVEL alone.
// - A command whose output goes to NUL has its messages discarded too, as
//   DOS built-ins write them to their output ("MD ~VRN >NUL" is silent); a
//   redirection to a file leaves them on `err`.
// - A redirection that cannot be made ("File creation error") or written
//   whole (a full disk, an I/O error on write or close) fails its command;
//   one that was made is undone: a new or emptied file is removed, an
//   appended one cut back to its old length. The command ends with the
//   DOS message of the failure and ERRORLEVEL kWriteFailedLevel, which is
//   also what the line gives when it was the last one set.
// - CALL runs a batch file and comes back (at most 32 deep, then
//   "Insufficient memory"); a batch file started without CALL from a batch
//   file replaces it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/batch_file.h"
#include "command/environment.h"
#include "command/output.h"
#include "dos/bundled_programs.h"
#include "dos/delete_guard.h"
#include "dos/view.h"

namespace command {

// Host descriptors the interpreter reads from and writes to; not owned.
// With a sink, its output and messages go there instead of to out and err,
// and a program's output comes to it through a pipe.
struct Streams {
  int in = 0;
  int out = 1;
  int err = 2;
  dos::OutputSink* sink = nullptr;
};

// Longer lines are refused with a message (a DOS line holds 127 bytes; this
// leaves room for long paths while keeping every line's work bounded).
inline constexpr std::size_t kMaxLineLength = 4096;

// The ERRORLEVEL a command whose redirection failed leaves.
inline constexpr int kWriteFailedLevel = 1;

// How many failed host calls of built-ins a line keeps for its report.
inline constexpr std::size_t kFailedCallsKept = 100;

class Interpreter {
 public:
  // `bundled`: the programs of this executable, started without exec when
  // the PATH search finds this executable under their name. `guard`, when
  // given, is asked by DEL before each delete and must outlive it.
  Interpreter(dos::View& view, Environment environment, Streams streams = {},
              dos::BundledPrograms bundled = {}, dos::DeleteGuard* guard = nullptr);
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // One line as given after /C. A batch file it starts runs to its end.
  void run_line(std::string_view line);
  // Runs the lines of `batch` to the end (or to EXIT, or to a missing label).
  void run_batch(BatchFile batch);

  // Polled before each command with the process's stop request
  // (process/stop_request.h): once either is true, nothing more runs.
  void set_break_check(bool (*pressed)()) { break_pressed_ = pressed; }
  bool broken() const { return broken_; }

  int errorlevel() const { return errorlevel_; }
  bool exit_requested() const { return exit_requested_; }
  bool echo() const { return echo_; }
  // The first redirection of this interpreter that could not be written
  // whole: its host file and the errno.
  const std::optional<dos::HostFailure>& failed_write() const { return failed_write_; }
  // The other host calls of built-ins that failed (MD, DIR's reading of a
  // folder), in order, at most kFailedCallsKept: for the one who runs the
  // line to say why.
  const std::vector<dos::HostFailure>& failed_calls() const { return failed_calls_; }
  // Keeps `error` of a built-in's host call on `dos_path` among
  // failed_calls(): the host path and the errno behind it.
  void note_failed_call(std::string_view dos_path, dos::Error error, int error_number);

  // For the built-ins.
  dos::View& view() { return view_; }
  // What DEL asks before it deletes; null: nothing is guarded.
  dos::DeleteGuard* delete_guard() { return guard_; }
  Environment& environment() { return environment_; }
  Output& out() { return *out_; }
  int input_fd() const { return in_fd_; }
  // A message on standard error, after whatever output is pending.
  void message(std::string_view text);
  void set_echo(bool on) { echo_ = on; }
  void set_errorlevel(int level) { errorlevel_ = level; }
  void request_exit() { exit_requested_ = true; }
  // Runs a command whose redirections are already in force (IF's command).
  void execute(std::string_view command);
  // The batch file being run, or null.
  BatchFile* batch() { return batch_; }
  // GOTO: continues the batch after the label's line; a missing label ends
  // the batch with "Label not found".
  void go_to(std::string_view label);
  // CALL: runs a command; a batch file it names runs and comes back.
  void call(std::string_view command);
  // "C:\WORK>": the prompt shown before echoed batch lines.
  std::string prompt() const;

 private:
  void execute_line(std::string_view line);
  void undo_failed_redirection(std::string_view target, bool append, off_t appended_from, int error_number);
  // The host path of a DOS path, for a failure's report; the DOS path when
  // it names none.
  std::string host_place(std::string_view dos_path) const;
  bool stop_for_break();
  void run_batch_line(std::string_view raw_line);
  void run_program(std::string_view typed_name, std::string_view tail);
  void start_batch(const std::filesystem::path& host_path, std::string_view typed_name,
                   std::string_view tail);

  dos::View& view_;
  Environment environment_;
  Streams streams_;
  dos::BundledPrograms bundled_;
  dos::DeleteGuard* guard_;
  int in_fd_;
  std::unique_ptr<Output> out_;
  bool echo_ = true;
  int errorlevel_ = 0;
  bool exit_requested_ = false;
  BatchFile* batch_ = nullptr;
  bool batch_ended_ = false;  // GOTO to a missing label, or EXIT
  bool messages_discarded_ = false;  // the command's output goes to NUL
  bool call_next_batch_ = false;
  int call_depth_ = 0;
  bool (*break_pressed_)() = nullptr;
  bool broken_ = false;
  std::optional<dos::HostFailure> failed_write_;
  std::vector<dos::HostFailure> failed_calls_;
};

}  // namespace command
