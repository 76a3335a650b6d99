/*
 * Takes a command line from text to effect. run_line and run_batch_line bound and trim it,
 * execute_line puts its redirections in force, and execute chooses a drive change, a built-in or a
 * program. Built-ins get this same object and may re-enter it, as IF and CALL do, so the input,
 * the output, the message flag and the current batch are saved and put back around the work they
 * apply to. Pending output is flushed before a message, a program or a change of output, which
 * keeps everything in order.
 */
#include "command/interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "command/builtins.h"
#include "command/command_line.h"
#include "command/dos_paths.h"
#include "command/process.h"
#include "command/program_search.h"
#include "dos/directory_cache.h"
#include "dos/full_io.h"
#include "dos/names.h"
#include "dos/unique_fd.h"
#include "process/stop_request.h"

namespace command {

namespace {

// Each CALL adds C++ stack frames, so a batch file calling itself has to be stopped. The check
// precedes the increment: 32 nested calls run and the next is refused.
constexpr int kMaxCallDepth = 32;

// NUL, with any extension or directory: the null device.
bool names_null_device(std::string_view target) {
  // "C:\WORK\nul.txt" is cut to "NUL.TXT" and then to "NUL", so it counts. Another device such as
  // CON does not.
  std::string name = dos::to_upper_ascii(split_path(target).name);
  return dos::is_device_name(name) && name.substr(0, name.find('.')) == "NUL";
}

}  // namespace

Interpreter::Interpreter(dos::View& view, Environment environment, Streams streams,
                         dos::BundledPrograms bundled, dos::DeleteGuard* guard)
    : view_(view),
      environment_(std::move(environment)),
      streams_(streams),
      bundled_(bundled),
      guard_(guard),
      in_fd_(streams.in),
      out_(streams.sink != nullptr ? std::make_unique<Output>(streams.sink)
                                   : std::make_unique<Output>(streams.out)) {}

Interpreter::~Interpreter() { out_->flush(); }

void Interpreter::message(std::string_view text) {
  // Flushed even when the message is then discarded; output written earlier must come out ahead of
  // it.
  out_->flush();
  if (messages_discarded_) return;
  std::string line(text);
  line += "\r\n";
  if (streams_.sink != nullptr) {
    streams_.sink->write(line);
  } else {
    dos::write_all(streams_.err, line);
  }
}

bool Interpreter::stop_for_break() {
  // broken_ stays set once a stop was seen, so the check need not be true again for later lines
  // and outer batch files to stop as well.
  if (!broken_ && (process::stop_signal() != 0 || (break_pressed_ != nullptr && break_pressed_()))) broken_ = true;
  return broken_;
}

std::string Interpreter::prompt() const { return view_.current_directory() + ">"; }

void Interpreter::run_line(std::string_view line) {
  if (line.size() > kMaxLineLength) {
    message("Line too long");
    return;
  }
  std::string_view text = trim_leading_blanks(line);
  while (!text.empty() && text.front() == '@') text = trim_leading_blanks(text.substr(1));
  execute_line(text);
  out_->flush();
  // The line is done when every program it started has ended.
  reap_ending_programs();
}

// The line's lookups take the folders' notices once, and again after each
// change the line makes.
void Interpreter::execute_line(std::string_view line) {
  if (stop_for_break()) return;
  dos::DirectoryCache::Moment moment(view_.folder_cache());
  RedirectedLine parsed = take_redirections(line);
  // Left before any file is opened, so a malformed line creates and empties nothing.
  if (parsed.syntax_error) {
    message("Syntax error");
    return;
  }
  const Redirections& redirections = parsed.redirections;
  // A redirection's descriptor closes when the command is done.
  dos::UniqueFd input;
  // The input is opened before the output: if it is missing, the output file has not been touched.
  if (redirections.input) {
    auto opened = view_.open_for_reading(*redirections.input);
    if (!opened.ok()) {
      message("File not found");
      return;
    }
    input.reset(opened.value);
  }
  dos::UniqueFd output;
  off_t appended_from = 0;
  if (redirections.output) {
    // Cleared so that a nonzero value after a failed open comes from that open and not from an
    // earlier call. If it stays 0, the errno is derived from the DOS error.
    errno = 0;
    auto opened = redirections.append ? view_.open_for_appending(*redirections.output)
                                      : view_.open_for_writing(*redirections.output);
    if (!opened.ok()) {
      // No room for the file (no inode free, a full folder) fails the
      // command as a failed write does; nothing was written.
      const int host_errno = errno != 0 ? errno : dos::errno_of(opened.error);
      message("File creation error");
      errorlevel_ = kWriteFailedLevel;
      if (!failed_write_) failed_write_ = dos::HostFailure{host_place(*redirections.output), host_errno};
      return;
    }
    output.reset(opened.value);
    struct stat before {};
    // The length before the command adds anything, which a failed append is cut back to.
    if (redirections.append && ::fstat(output.get(), &before) == 0) appended_from = before.st_size;
  }

  int saved_in = in_fd_;
  bool saved_discarded = messages_discarded_;
  // Only ever switched on here: the lines of a batch file started with ">NUL" stay silent too,
  // even if they redirect elsewhere themselves.
  if (redirections.output && names_null_device(*redirections.output)) messages_discarded_ = true;
  std::unique_ptr<Output> saved_out;
  if (input.get() >= 0) in_fd_ = input.get();
  if (output.get() >= 0) {
    // What is pending belongs to the old output and must reach it before the new one takes over.
    out_->flush();
    saved_out = std::move(out_);
    out_ = std::make_unique<Output>(output.get());
  }
  execute(parsed.command);
  int write_error = 0;
  if (saved_out) {
    // Flushed before error() is read, since the last buffered bytes may be the ones that fail.
    out_->flush();
    write_error = out_->error();
    out_ = std::move(saved_out);
    // Released so that the descriptor is not closed twice. It is closed by hand because a host may
    // report a failed write only at close; an earlier write error takes precedence.
    const int fd = output.release();
    if (::close(fd) != 0 && write_error == 0 && errno != EINTR) write_error = errno;
  }
  in_fd_ = saved_in;
  messages_discarded_ = saved_discarded;
  // Comes after the restoring above, so its message is not discarded on account of this command's
  // own redirection.
  if (write_error != 0) undo_failed_redirection(*redirections.output, redirections.append, appended_from, write_error);
}

void Interpreter::note_failed_call(std::string_view dos_path, dos::Error error, int error_number) {
  if (failed_calls_.size() >= kFailedCallsKept) return;
  // The errno is kept only if it maps to the reported DOS error. Otherwise it may stem from
  // another call, and one that fits the error is used.
  const int behind = dos::from_errno(error_number) == error ? error_number : dos::errno_of(error);
  failed_calls_.push_back(dos::HostFailure{host_place(dos_path), behind});
}

void Interpreter::undo_failed_redirection(std::string_view target, bool append, off_t appended_from, int error_number) {
  const dos::Result<dos::Location> where = view_.locate(target);
  // Devices and directories are left alone; only a file may be cut back or deleted.
  const bool file = where.ok() && where.value.exists && !where.value.is_device && !where.value.is_directory;
  if (file && append) {
    // What was there before stays; only the part this command added goes.
    const auto reopened = view_.open_for_appending(target);
    // Opened anew because execute_line has already closed its descriptor. A file of 120 bytes that
    // grew to 150 goes back to 120.
    if (reopened.ok()) {
      if (::ftruncate(reopened.value, appended_from) != 0) {
        // The message below still tells that the file is not whole.
      }
      ::close(reopened.value);
    }
  } else if (file) {
    view_.delete_file(target);
  }
  message(dos::message(dos::from_errno(error_number)));
  // Set after the command has run, so it replaces the exit code of a program whose output could
  // not be written.
  errorlevel_ = kWriteFailedLevel;
  if (!failed_write_) failed_write_ = dos::HostFailure{host_place(target), error_number};
}

std::string Interpreter::host_place(std::string_view dos_path) const {
  const dos::Result<dos::Location> where = view_.locate(dos_path);
  return where.ok() ? where.value.host_path.string() : std::string(dos_path);
}

void Interpreter::execute(std::string_view command) {
  CommandWord word = split_command(command, is_builtin);
  switch (word.kind) {
    case CommandWord::Kind::empty:
    case CommandWord::Kind::label:
      return;
    case CommandWord::Kind::drive_change:
      if (view_.change_drive(word.name[0]) != dos::Error::none) {
        message("Invalid drive specification");
      }
      return;
    case CommandWord::Kind::builtin:
      find_builtin(word.name)(*this, word.tail);
      return;
    case CommandWord::Kind::program: {
      std::string_view text = trim_leading_blanks(command);
      // The name as typed is what stands before the tail: "TOOL /X A" has 9 characters, its tail "
      // /X A" has 5, and the first 4 give "TOOL".
      std::string_view typed = text.substr(0, text.size() - word.tail.size());
      run_program(typed, word.tail);
      return;
    }
  }
}

void Interpreter::run_program(std::string_view typed_name, std::string_view tail) {
  std::string path_list = environment_.get("PATH").value_or("");
  auto program = typed_name.empty() ? std::nullopt
                                    : find_program(view_, typed_name, path_list);
  if (!program) {
    message("Bad command or file name");
    return;
  }
  if (program->is_batch) {
    start_batch(program->host_path, typed_name, tail);
    return;
  }
  ProgramStart start;
  start.program = program->host_path;
  for (auto word : split_words(tail)) start.arguments.emplace_back(word);
  start.environment = environment_.entries();
  start.working_directory = view_.host_current_directory();
  start.in = in_fd_;
  // The current output, so a program started under ">" writes straight to that file.
  start.out = out_->fd();
  start.err = streams_.sink != nullptr ? -1 : streams_.err;
  start.relay = streams_.sink;
  start.entry = dos::bundled_entry(bundled_, start.program, program->file);
  // The program writes to the descriptor itself, so text still held here would otherwise appear
  // after its output.
  out_->flush();
  auto code = command::run_program(start);
  // Its changes to the folders are all made: the next lookup takes them.
  view_.folder_cache().programs_ended();
  if (!code) {
    message("Bad command or file name");
    return;
  }
  errorlevel_ = *code;
}

void Interpreter::start_batch(const std::filesystem::path& host_path, std::string_view typed_name,
                              std::string_view tail) {
  BatchFile batch;
  batch.source = FileLineSource::open(host_path);
  // Opened before the running batch is replaced, so a file that cannot be opened leaves that batch
  // to go on.
  if (!batch.source) {
    message("Batch file missing");
    return;
  }
  batch.arguments.emplace_back(typed_name);
  for (auto word : split_arguments(tail)) batch.arguments.emplace_back(word);

  if (batch_ && !call_next_batch_) {
    // A batch file started from a batch file takes its place: no return.
    *batch_ = std::move(batch);
    return;
  }
  // Cleared before the lines run: a batch file started inside this one without CALL must replace
  // it and not nest.
  call_next_batch_ = false;
  run_batch(std::move(batch));
}

void Interpreter::call(std::string_view command) {
  if (call_depth_ >= kMaxCallDepth) {
    message("Insufficient memory");
    return;
  }
  ++call_depth_;
  call_next_batch_ = true;
  execute(command);
  // Cleared again for a command that started no batch file; the flag would otherwise apply to a
  // later one.
  call_next_batch_ = false;
  --call_depth_;
}

void Interpreter::run_batch(BatchFile batch) {
  BatchFile* outer = batch_;
  bool outer_ended = batch_ended_;
  BatchFile current = std::move(batch);
  // Points into this stack frame, so it is valid only until the outer batch is put back below.
  // batch_ended_ is saved with it, so a missing label in a called file does not end its caller.
  batch_ = &current;
  batch_ended_ = false;
  while (!batch_ended_ && !exit_requested_ && !stop_for_break()) {
    auto line = current.source->next_line();
    if (!line) break;
    run_batch_line(*line);
  }
  out_->flush();
  batch_ = outer;
  batch_ended_ = outer_ended;
}

void Interpreter::run_batch_line(std::string_view raw_line) {
  if (raw_line.size() > kMaxLineLength) {
    message("Line too long");
    return;
  }
  std::string line = expand_batch_line(raw_line, *batch_, environment_);
  // Checked again once expanded: a line that sets a variable to itself
  // twice over would otherwise double it on every pass of a loop.
  if (line.size() > kMaxLineLength) {
    message("Line too long");
    return;
  }
  std::string_view text = trim_leading_blanks(line);
  bool hidden = false;
  while (!text.empty() && text.front() == '@') {
    hidden = true;
    text = trim_leading_blanks(text.substr(1));
  }
  // Labels are skipped before the echo, so they are never shown.
  if (text.empty() || text.front() == ':') return;
  if (echo_ && !hidden) {
    out_->line();
    out_->text(prompt());
    out_->line(text);
  }
  execute_line(text);
}

void Interpreter::go_to(std::string_view label) {
  if (!batch_) return;
  std::string wanted = label_key(label);
  if (wanted.empty()) {
    message("Label not found");
    batch_ended_ = true;
    return;
  }
  // The search starts at the top, so a label may stand before or after the GOTO, and the first
  // match wins. Returning leaves the source just behind the label, where run_batch reads on.
  if (batch_->source->rewind()) {
    while (auto line = batch_->source->next_line()) {
      std::string_view text = trim_leading_blanks(*line);
      if (!text.empty() && text.front() == ':' && label_key(text) == wanted) return;
    }
  }
  message("Label not found");
  batch_ended_ = true;
}

}  // namespace command
