#include "dos/bundled_programs.h"

#include <sys/stat.h>

#include <optional>
#include <string>

#include "dos/identity.h"
#include "dos/names.h"

namespace dos {
namespace {

std::optional<ObjectId> file_id(const char* path) {
  struct stat info {};
  if (::stat(path, &info) != 0) return std::nullopt;
  return object_of(info);
}

// The running executable; a fork runs the same one, so it is looked up once.
const std::optional<ObjectId>& self_id() {
  static const std::optional<ObjectId> self = file_id("/proc/self/exe");
  return self;
}

// This is a span, so only a view is kept; the array behind it must outlive every lookup.
BundledPrograms programs_of_this_executable;

}  // namespace

// Looked up before every fork, while it is still the parent's to look up.
process::ForkHooks bundled_programs_fork_hooks() {
  return {[] { self_id(); }, nullptr, nullptr};
}

void set_bundled_programs(BundledPrograms programs) { programs_of_this_executable = programs; }

BundledPrograms bundled_programs() { return programs_of_this_executable; }

ProgramEntry entry_named(BundledPrograms programs, std::string_view name) {
  // Only the wanted name is folded, so the names in the table must be in upper case.
  const std::string wanted = to_upper_ascii(name);
  for (const BundledProgram& program : programs) {
    if (program.name == wanted) return program.entry;
  }
  return nullptr;
}

ProgramEntry entry_started_as(BundledPrograms programs, const char* argv0) {
  const std::string_view path = argv0 != nullptr ? argv0 : "";
  // Without a slash, npos + 1 wraps to 0 and the whole text is the name. A null argv0 becomes an
  // empty name.
  return entry_named(programs, path.substr(path.find_last_of('/') + 1));
}

namespace {

// The bundled program `program` (a host path) is, when it is this executable:
// the file `file` gives, or the one the path names now.
const BundledProgram* bundled_program(BundledPrograms programs, const std::filesystem::path& program,
                                      const ObjectId* file = nullptr) {
  if (programs.empty()) return nullptr;
  const std::string wanted = to_upper_ascii(program.filename().string());
  const BundledProgram* found = nullptr;
  for (const BundledProgram& candidate : programs) {
    if (candidate.name == wanted) {
      found = &candidate;
      break;
    }
  }
  if (found == nullptr || !self_id()) return nullptr;
  const std::optional<ObjectId> id = file != nullptr ? std::optional<ObjectId>(*file) : file_id(program.c_str());
  if (!id || *id != *self_id()) return nullptr;
  return found;
}

}  // namespace

bool is_this_executable(const ObjectId& file) { return self_id() && *self_id() == file; }

ProgramEntry bundled_entry(BundledPrograms programs, const std::filesystem::path& program) {
  const BundledProgram* found = bundled_program(programs, program);
  return found != nullptr ? found->entry : nullptr;
}

ProgramEntry bundled_entry(BundledPrograms programs, const std::filesystem::path& program, const ObjectId& file) {
  const BundledProgram* found = bundled_program(programs, program, &file);
  return found != nullptr ? found->entry : nullptr;
}

InterpreterEntry bundled_interpreter(BundledPrograms programs, const std::filesystem::path& program) {
  const BundledProgram* found = bundled_program(programs, program);
  // Null has two meanings here: the file is not bundled, or it is but cannot run in the calling
  // process.
  return found != nullptr ? found->run_here : nullptr;
}

}  // namespace dos
