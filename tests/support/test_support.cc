/*
 * Gives the tests their scratch folders, child processes, sample data and a reader for the
 * program's screen dump. A process is run by turning strings into the arrays execve takes,
 * forking, and then either exchanging data over pipes until the output ends or just waiting for
 * the status. The ZIP maker builds on this: it writes the prefix as a plain file and has a Python
 * child append the archive. A screen dump is decoded to code points when read, so that later
 * lookups count characters, and is encoded again as UTF-8 when handed out. Changes to this
 * process's own environment are undone by scope.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace test_support {

fs::path bin_dir() { return VORNALE_BIN_DIR; }
fs::path corpus_dir() { return VORNALE_CORPUS_DIR; }

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's, so it needs a writable string of its own.
  std::string templ = (fs::temp_directory_path() / "vornale-test-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  // Links in the temporary path are resolved, so path() matches what getcwd reports inside the
  // folder.
  path_ = fs::canonical(templ);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files and folders are made writable first so that nothing stays behind.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // A link is left alone because changing permissions follows it and could touch a file outside
    // the folder. A folder gets its rights here before the iterator's next step opens it, so one
    // made unreadable can still be walked.
    if (!it->is_symlink()) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::remove_all(path_, ec);
}

namespace {

// Starts from this process's environment and applies the changes over it. The map keeps one value
// per name, so a change replaces the inherited value instead of adding a second one.
std::vector<std::string> build_environment(const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    // Cut at the first "=", so a value may hold more of them: "A=b=c" gives the name "A" and the
    // value "b=c".
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [key, value] : changes) {
    if (value.empty()) {
      env.erase(key);
    } else {
      env[key] = value;
    }
  }
  std::vector<std::string> out;
  for (const auto& [key, value] : env) out.push_back(key + "=" + value);
  return out;
}

// The argument and environment arrays execve takes, over strings they own.
struct ExecArrays {
  // The pointers in argv and envp point into the string vectors beside them. All strings are
  // therefore in place before the first address is taken, since a growing vector moves its
  // strings. For the same reason the object must outlive the execve call and must not be copied.
  // Each array ends in a null pointer, as execve requires.
  ExecArrays(const fs::path& program, const std::vector<std::string>& args,
             std::vector<std::string> environment)
      : env_strings(std::move(environment)) {
    argv_strings.push_back(program.string());
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    for (auto& arg : argv_strings) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (auto& entry : env_strings) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
  std::vector<std::string> argv_strings;
  std::vector<std::string> env_strings;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

// One poll loop serves all three pipes, because feeding all the input before reading could leave
// both sides blocked on full pipes. The loop ends when the child's output and error are both
// closed, at the deadline, or when poll fails.
ProcessResult run_process(const fs::path& program, const std::vector<std::string>& args,
                          const fs::path& cwd, const std::map<std::string, std::string>& env,
                          std::string_view input, int timeout_seconds) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC)) {
    throw std::runtime_error("pipe failed");
  }
  // Built before the fork, so the child has nothing left to allocate before execve.
  ExecArrays exec(program, args, build_environment(env));

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The pipes are close-on-exec, but the copies dup2 makes are not, so the new program keeps
    // just descriptors 0, 1 and 2 of them.
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // Exit code 126 tells that the working folder could not be entered, 127 that the program could
    // not be started.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(exec.argv[0], exec.argv.data(), exec.envp.data());
    _exit(127);
  }
  // The parent must drop the child's ends: while it held a write end itself, reading would never
  // reach the end of the output.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  set_nonblocking(in_pipe[1]);
  set_nonblocking(out_pipe[0]);
  set_nonblocking(err_pipe[0]);
  // Writing to a child that has closed its input then returns an error instead of killing the test
  // process.
  signal(SIGPIPE, SIG_IGN);

  ProcessResult result;
  std::size_t written = 0;
  int in_fd = in_pipe[1];
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A poll that runs out of time returns with no events, and the next round ends here. The
    // killed child is still waited for below, so its exit code becomes 128 + 9 = 137.
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, n, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      // A hangup counts as an event too, and the read that follows it returns 0 and closes that
      // pipe.
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      if (fd == in_fd) {
        ssize_t w = write(fd, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // A write may take just part of the input, and the rest goes in later rounds. After an
        // error the remaining input is dropped.
        if (w < 0 || written == input.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      char buffer[65536];
      ssize_t r = read(fd, buffer, sizeof buffer);
      if (r > 0) {
        (fd == out_fd ? result.out : result.err).append(buffer, static_cast<std::size_t>(r));
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        close(fd);
        (fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exit_code = 128 + WTERMSIG(status);
  }
  return result;
}

int run_with_pending_interrupt(const fs::path& program, const std::vector<std::string>& args,
                               const fs::path& cwd, const std::map<std::string, std::string>& env) {
  // Unlike run_process, an empty value here is passed on as "KEY=" and does not unset anything.
  std::vector<std::string> environment;
  for (const auto& [key, value] : env) environment.push_back(key + "=" + value);
  ExecArrays exec(program, args, std::move(environment));

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    // Blocking must come before the kill, or the signal would end the child at once. The blocked
    // mask and the pending signal both survive execve, so the program starts with them.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    kill(getpid(), SIGINT);
    if (chdir(cwd.c_str()) != 0) _exit(99);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execve(exec.argv[0], exec.argv.data(), exec.envp.data());
    _exit(98);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string write_python_zip(const fs::path& path, const std::map<std::string, std::string>& entries,
                             const std::string& prefix) {
  // The prefix goes in first because Python's mode 'a' adds an archive after the bytes already
  // there.
  write_file(path, prefix);
  if (entries.empty()) return "";
  std::vector<std::string> args = {"-c",
                                   "import sys, zipfile\n"
                                   "z = zipfile.ZipFile(sys.argv[1], 'a')\n"
                                   "for name, data in zip(sys.argv[2::2], sys.argv[3::2]):\n"
                                   "    info = zipfile.ZipInfo(name, (1990, 1, 2, 3, 4, 6))\n"
                                   "    info.comment = b'kept as it was'\n"
                                   "    info.external_attr = (0o40755 if name.endswith('/') else 0o100644) << 16\n"
                                   "    z.writestr(info, data.encode('utf-8', 'surrogateescape'))\n"
                                   "z.close()\n",
                                   path.string()};
  // Names and data alternate from the third argument on, which the script pairs up again by its
  // two slices. As command-line arguments they cannot hold a zero byte.
  for (const auto& [name, data] : entries) {
    args.push_back(name);
    args.push_back(data);
  }
  const ProcessResult made = run_process("/usr/bin/python3", args, path.parent_path());
  return made.exit_code == 0 ? "" : "python3 could not make " + path.string() + ": " + made.err;
}

std::string noise(std::size_t length, std::uint32_t seed) {
  std::string bytes(length, '\0');
  // The byte comes from bits 23 to 30, as the low bits of such a generator repeat after short
  // periods. Seed 1 becomes 1103527590, whose first byte is 131.
  for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 23);
  return bytes;
}

std::string text(std::size_t length) {
  std::string lines;
  // The numbers jump about (0, 2919, 838, ...) so that lines are alike but not equal. The last
  // line is cut to fit: text(10) is "ligne 0 du".
  for (int i = 0; lines.size() < length; ++i) lines += "ligne " + std::to_string(i * 7919 % 5000) + " du fichier\r\n";
  lines.resize(length);
  return lines;
}

// Stops at the first read that gives nothing, whether for lack of data, at the end or on an error.
// A blocking descriptor would make it wait.
std::string read_available(int fd) {
  std::string all;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
  return all;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path find_command(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((fs::path(dir) / name).c_str(), X_OK) == 0) return fs::path(dir) / name;
  }
  return {};
}

bool have_command(std::string_view name) { return !find_command(name).empty(); }

namespace {

// UTF-8 to code points; the dump holds only valid UTF-8.
std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length, and its remaining bits start the code point: C3 A9 is two
    // bytes, 3 << 6 | 0x29 = 0xE9.
    int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len && i + k < s.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string encode_utf8(std::u32string_view s) {
  std::string out;
  for (char32_t cp : s) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace

// A row outside the dump throws, and so does column 0. A length past the end of the row is cut
// short.
std::string ScreenDump::text(int row, int column, int length) const {
  const std::u32string& r = rows.at(static_cast<std::size_t>(row - 1));
  return encode_utf8(r.substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length)));
}

std::string ScreenDump::line(int row) const {
  std::u32string r = rows.at(static_cast<std::size_t>(row - 1));
  while (!r.empty() && r.back() == U' ') r.pop_back();
  return encode_utf8(r);
}

int ScreenDump::attribute(int row, int column) const {
  const std::string& hex = attributes.at(static_cast<std::size_t>(row - 1));
  // Two hex digits stand for each column: column 3 starts at offset 4, and "1F" gives 31.
  return std::stoi(hex.substr(static_cast<std::size_t>((column - 1) * 2), 2), nullptr, 16);
}

// Expects 25 text rows, 25 attribute rows and the cursor line, in that order. Anything short or
// misshapen gives nullopt, never a partial dump. Text rows are measured in characters after
// decoding, attribute rows in bytes.
std::optional<ScreenDump> read_screen_dump(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  ScreenDump dump;
  std::string line;
  for (int i = 0; i < 25; ++i) {
    if (!std::getline(in, line)) return std::nullopt;
    std::u32string row = decode_utf8(line);
    if (row.size() != 80) return std::nullopt;
    dump.rows.push_back(row);
  }
  for (int i = 0; i < 25; ++i) {
    if (!std::getline(in, line) || line.size() != 160) return std::nullopt;
    dump.attributes.push_back(line);
  }
  if (!std::getline(in, line)) return std::nullopt;
  if (std::sscanf(line.c_str(), "CURSOR %d %d", &dump.cursor_row, &dump.cursor_column) != 2) {
    return std::nullopt;
  }
  return dump;
}

// The old value is copied before the change, since setenv may invalidate what getenv returned. The
// name is kept as a pointer, so its string must outlive the object.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) ::setenv(name, value, 1); else ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  // A variable that was not set before is removed again, not left empty.
  if (old_) ::setenv(name_, old_->c_str(), 1); else ::unsetenv(name_);
}

}  // namespace test_support
