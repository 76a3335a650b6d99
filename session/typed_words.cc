#include "session/typed_words.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "dos/names.h"
#include "platform/platform.h"
#include "screens/cp437_text.h"
#include "session/command_line.h"

namespace vornale {
namespace {

namespace fs = std::filesystem;

// "DIR " + spec + " /S/B >VORNALE.XQ1" with an 8.3 name after the folder
// must fit a command line; a longer folder gets a drive of its own.
constexpr std::size_t kListingCommandBesideFolder = 4 + 12 + 5 + 13;

bool is_switch_letter(char c) {
  return c == 'S' || c == 'N' || c == 'B' || c == 's' || c == 'n' || c == 'b';
}

// "/S", "/n", "/S/N", "/W", "/A:H": nothing but DOS switches, each a slash
// and a letter, perhaps with a colon and letters after it.
bool is_switch_word(std::string_view word) {
  if (word.empty()) return false;
  for (std::size_t i = 0; i < word.size();) {
    if (word[i] != '/' || i + 1 >= word.size() || !dos::is_ascii_letter(word[i + 1])) return false;
    i += 2;
    if (i < word.size() && word[i] == ':') {
      for (++i; i < word.size() && (dos::is_ascii_letter(word[i]) || word[i] == '-');) ++i;
    }
  }
  return true;
}

bool has_dos_syntax(std::string_view word) {
  const bool drive = word.size() >= 2 && word[1] == ':' && dos::is_ascii_letter(word[0]);
  return drive || word.find('\\') != std::string_view::npos;
}

// Where the first switch marker ("/S", "/N", "/B", any case) begins.
std::size_t first_marker(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '/' && is_switch_letter(text[i + 1])) return i;
  }
  return std::string_view::npos;
}

// Where switches glued to a spec or after it begin ("X.LZH/S",
// "*.LZH /N /S"): the rest of the text is nothing but switches.
std::size_t switch_suffix(std::string_view text) {
  const std::size_t marker = first_marker(text);
  if (marker == std::string_view::npos) return marker;
  std::string rest;
  for (char c : text.substr(marker)) {
    if (c != ' ') rest.push_back(c);
  }
  return is_switch_word(rest) ? marker : std::string_view::npos;
}

// A path as only the host writes it: "/" and a folder, "./", "../", "~/".
bool reads_as_host_path(std::string_view word) {
  return (word.front() == '/' && word.find('/', 1) != std::string_view::npos) ||
         word.rfind("./", 0) == 0 || word.rfind("../", 0) == 0 || word.rfind("~/", 0) == 0;
}

bool has_wildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

// A pattern DOS matches as the user meant it: an 8.3 name of plain
// characters, wildcards allowed.
bool fits_dos_pattern(std::string_view pattern) {
  const std::size_t dot = pattern.find('.');
  const std::string_view stem = pattern.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? "" : pattern.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || extension.size() > 3) return false;
  if (extension.find('.') != std::string_view::npos) return false;
  for (char c : pattern) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || std::string_view("\"+,;=[]|<>/\\:").find(c) != std::string_view::npos)
      return false;
  }
  return true;
}

// What a word names on the host.
struct HostPath {
  enum class Kind { file, folder, pattern } kind = Kind::file;
  fs::path folder;   // canonical: the folder itself, or the one holding the file or names
  std::string name;  // the file's name, or the pattern
};

std::optional<HostPath> host_path_named(const std::string& word) {
  std::error_code error;
  const fs::path path(word);
  struct stat entry {};
  if (::lstat(word.c_str(), &entry) == 0) {
    struct stat target {};
    if (::stat(word.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
      fs::path folder = fs::canonical(path, error);
      if (error) return std::nullopt;
      return HostPath{HostPath::Kind::folder, folder, ""};
    }
    // A file, or a link to one: the link itself is the file, beside its folder.
    fs::path folder = fs::canonical(path.has_parent_path() ? path.parent_path() : ".", error);
    if (error) return std::nullopt;
    return HostPath{HostPath::Kind::file, folder, path.filename().string()};
  }
  const std::string last = path.filename().string();
  if (word.find('/') == std::string::npos || !has_wildcard(last) || !path.has_parent_path() ||
      has_wildcard(path.parent_path().string()))
    return std::nullopt;
  fs::path folder = fs::canonical(path.parent_path(), error);
  if (error || !fs::is_directory(folder, error)) return std::nullopt;
  return HostPath{HostPath::Kind::pattern, folder, last};
}

bool holds(const fs::path& root, const fs::path& path) {
  const fs::path relative = path.lexically_relative(root);
  return !relative.empty() && *relative.begin() != "..";
}

// The DOS form of a folder on a drive as a spec's prefix: "" for the start
// folder, "SUB\" below it, "D:\" or "D:\ARC\" elsewhere.
std::string folder_prefix(const dos::View& view, const fs::path& folder) {
  std::string dos = view.dos_path_of_host(folder).value_or("?:\\");
  const std::string current = view.current_directory();
  if (dos == current) return "";
  const std::string below = current.back() == '\\' ? current : current + "\\";
  if (dos.rfind(below, 0) == 0) dos = dos.substr(below.size());
  return dos.back() == '\\' ? dos : dos + "\\";
}

// One word as read: its CP437 text and, for a host path, its DOS forms.
struct Word {
  std::string text;        // CP437, as typed
  bool lossless = true;    // every character has a CP437 byte
  bool switches = false;   // nothing but switches
  bool host = false;       // a host path
  bool same_as_dos = false;  // a host file whose DOS form is the text ("x.lzh")
  bool exact_file = false;   // a host file: its DOS form is the file's DOS path
  bool start_folder_file = false;  // an existing file of the start folder
  std::vector<std::string> dos_forms;  // a host path's; empty when it names nothing

  // A file spec: a host path, or DOS text holding no switch but those
  // glued to it or after it ("X.LZH/S", "*.LZH /N").
  bool is_spec() const {
    if (host) return true;
    const std::size_t marker = first_marker(text);
    return !switches && (marker == std::string::npos ||
                         (marker > 0 && switch_suffix(text) == marker));
  }
  // What DOS alone could not take as typed.
  bool needs_listing_alone() const {
    return (host && !same_as_dos) || (is_spec() && !lossless);
  }
};

bool is_lossless(std::string_view utf8, std::string_view text) {
  return std::count(utf8.begin(), utf8.end(), '?') == std::count(text.begin(), text.end(), '?');
}

class WordReader {
 public:
  WordReader(SessionState& state, dos::View& view)
      : state_(state), view_(view), start_(view.host_current_directory()) {}

  // None when a host path cannot be reached (`problem` says why).
  std::optional<Word> read_word(const std::string& typed, std::string& problem) {
    Word word;
    word.text = cp437(typed);
    word.lossless = is_lossless(typed, word.text);
    word.switches = is_switch_word(typed);
    if (word.switches || has_dos_syntax(typed)) return word;
    // "/srv/nope/x.lzh" names nothing; its "/S" and "/N" are no switches.
    word.host = reads_as_host_path(typed);
    std::optional<HostPath> host = host_path_named(typed);
    if (!host) return word;
    std::optional<std::vector<std::string>> forms = dos_forms(*host, problem);
    if (!forms) return std::nullopt;
    word.host = true;
    word.exact_file = host->kind == HostPath::Kind::file;
    word.start_folder_file = word.exact_file && host->folder == start_;
    word.dos_forms = *forms;
    word.same_as_dos = forms->size() == 1 && forms->front() == dos::to_upper_ascii(word.text);
    return word;
  }

  // The DOS forms of what a host path names: none when it names nothing.
  std::optional<std::vector<std::string>> dos_forms(const HostPath& host, std::string& problem) {
    std::optional<std::string> prefix = reach_folder(host.folder, problem);
    if (!prefix) return std::nullopt;
    if (host.kind == HostPath::Kind::folder) return std::vector<std::string>{*prefix + "*.LZH"};
    if (host.kind == HostPath::Kind::file) {
      const std::string dos = view_.dos_path_of_host(host.folder / host.name).value_or("");
      if (dos.empty()) return std::vector<std::string>{};
      return std::vector<std::string>{*prefix + dos.substr(dos.rfind('\\') + 1)};
    }
    if (fits_dos_pattern(host.name)) return std::vector<std::string>{*prefix + dos::to_upper_ascii(host.name)};
    // A pattern DOS cannot write (long, accented): the host names it matches.
    dos::Result<std::vector<dos::DirEntry>> entries = view_.list_directory(host.folder);
    std::vector<std::string> forms;
    for (const dos::DirEntry& entry : entries.value) {
      if (!entry.is_directory &&
          ::fnmatch(host.name.c_str(), entry.host_name.c_str(), FNM_CASEFOLD) == 0)
        forms.push_back(*prefix + entry.dos_name);
    }
    return forms;
  }

 private:
  // The folder's prefix, through a drive of its own when no drive holds it
  // or its DOS path is too long for a listing command.
  std::optional<std::string> reach_folder(const fs::path& folder, std::string& problem) {
    if (!holds(start_, folder)) note_outside(folder);
    std::string prefix;
    const fs::path root = dos::DriveMap::drive_root_for(folder);
    if (const dos::Drive* drive = view_.drives().drive_of(folder)) {
      prefix = folder_prefix(view_, folder);
      if (prefix.size() + kListingCommandBesideFolder <= platform::kLongestCommandLine ||
          holds(root, drive->root))
        return prefix;
    }
    if (!view_.add_drive(root)) {
      problem = "the folder " + folder.string() +
                " needs a drive of its own, and every letter from D: to Z: is taken; start vornale in a "
                "folder that holds these folders (their parent folder), or name fewer folders in one run";
      return std::nullopt;
    }
    return folder_prefix(view_, folder);
  }

  void note_outside(const fs::path& folder) {
    std::vector<std::string>& folders = state_.spec_folders;
    if (std::find(folders.begin(), folders.end(), folder.string()) == folders.end())
      folders.push_back(folder.string());
  }

  SessionState& state_;
  dos::View& view_;
  fs::path start_;
};


// `exact_file`: dos_spec is a file's DOS path, which goes into the work list
// as its listing would give it (a name without extension ends in "."),
// without a listing of its own, unless the specs are searched for in
// every subfolder.
void add_spec(SessionState& state, const std::string& shown, const std::string& dos_spec,
              const std::string& switches, bool names_nothing, bool exact_file = false) {
  ListedSpec spec;
  spec.shown = dos::to_upper_ascii(shown);
  spec.names_nothing = names_nothing;
  read_listed_spec(spec, dos_spec + " " + switches);
  if (exact_file && !spec.recursive_search) {
    const bool dot = dos_spec.find('.', dos_spec.rfind('\\') + 1) != std::string::npos;
    spec.entry = dot ? dos_spec : dos_spec + ".";
  }
  state.listed_specs.push_back(spec);
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}

// Every spec listed on its own, the switches, wherever they stand, applying
// to all. Returns the command tail that sets keep_archives and
// recursive_search for the run.
std::string list_one_by_one(SessionState& state, std::vector<Word>& read) {
  std::vector<std::string> specs, switches;
  for (Word& word : read) {
    if (word.switches) {
      switches.push_back(word.text);
      continue;
    }
    const std::size_t marker = word.host ? std::string::npos : switch_suffix(word.text);
    if (marker != std::string::npos) {
      switches.push_back(word.text.substr(marker));
      word.text.resize(marker);
      while (!word.text.empty() && word.text.back() == ' ') word.text.pop_back();
    }
    // In the tail a host path's "/" would read as a switch.
    std::string spec = word.text;
    if (word.host) std::replace(spec.begin(), spec.end(), '/', '\\');
    specs.push_back(spec);
  }
  const std::string switch_text = joined(switches);
  for (const Word& word : read) {
    if (word.switches || word.text.empty()) continue;
    if (!word.host) add_spec(state, word.text, word.text, switch_text, !word.lossless);
    for (const std::string& form : word.dos_forms)
      add_spec(state, word.text, form, switch_text, false, word.exact_file);
    if (word.host && word.dos_forms.empty()) add_spec(state, word.text, "", switch_text, true);
  }
  return joined(specs) + (switch_text.empty() ? "" : " " + switch_text);
}

// "*.lzh /S" unquoted: the shell hands over the names it found here, and
// only those are searched for in the subfolders. Said after the screen,
// since a run with such words is no mistake.
void note_names_searched(SessionState& state, const std::vector<Word>& read) {
  bool subfolders = false;
  int files = 0;
  for (const Word& word : read) {
    if (word.switches) {
      subfolders = subfolders || dos::to_upper_ascii(word.text).find("/S") != std::string::npos;
    } else if (word.start_folder_file) {
      ++files;
    } else {
      return;
    }
  }
  if (!subfolders || files == 0) return;
  state.notes_after_screen.push_back(
      "/S searched the subfolders only for the " + std::to_string(files) + (files == 1 ? " name" : " names") +
      " given, each a file of this folder; a quoted '*.lzh' /S takes every LZH archive of the subfolders");
}

}  // namespace

std::optional<std::string> read_typed_words(SessionState& state,
                                            const std::vector<std::string>& words,
                                            dos::View& view, std::string& problem) {
  std::vector<std::string> texts;
  for (const std::string& typed : words) texts.push_back(cp437(typed));
  // "--help" and "/?" count only as the whole tail, never as a host path.
  if (tail_word(joined(texts)) != TailWord::none) return joined(texts);

  WordReader reader(state, view);
  std::vector<Word> read;
  std::size_t spec_words = 0;
  bool one_by_one = false;
  for (const std::string& typed : words) {
    if (typed.find_first_not_of(' ') == std::string::npos) continue;
    std::optional<Word> word = reader.read_word(typed, problem);
    if (!word) return std::nullopt;
    if (word->is_spec()) ++spec_words;
    one_by_one = one_by_one || word->needs_listing_alone();
    read.push_back(*word);
  }
  note_names_searched(state, read);
  if (spec_words < 2 && !one_by_one) return joined(texts);
  return list_one_by_one(state, read);
}

}  // namespace vornale
