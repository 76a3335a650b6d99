#include "tools/lha/extractor.h"

#include "tools/lha/command_line.h"
#include "tools/lha/entry_path.h"
#include "tools/printable_name.h"

namespace lha {
namespace {

std::string decode_failure(DecodeStatus status, const Entry& entry, const std::string& sink_reason) {
  switch (status) {
    case DecodeStatus::ok: return "ok";
    case DecodeStatus::crc_error: return "CRC error";
    case DecodeStatus::truncated: return "truncated data";
    case DecodeStatus::unsupported_method:
      return "unsupported method " + tools::printable_name(entry.method);
    case DecodeStatus::read_error: return "read error";
    case DecodeStatus::stopped: return sink_reason;
  }
  return "failed";
}

// The components a pattern is matched against, also for refused names.
std::vector<std::string> selection_components(const Entry& entry, const EntryPath& path) {
  if (path.accepted()) return path.components;
  std::vector<std::string> parts;
  std::string part;
  for (char c : entry.name) {
    if (c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

class Run {
 public:
  Run(Archive& archive, DestTree* dest, bool keep_folders, Output& out)
      : archive_(archive), dest_(dest), keep_folders_(keep_folders), out_(out) {}

  void entry(const Entry& entry) {
    const EntryPath path = make_entry_path(entry.name);
    const std::string shown =
        path.accepted() ? display_name(path.components) : display_name(entry.name);
    if (!dest_) return test(entry, shown);
    if (entry.kind == EntryKind::link) {
      return finish_begun("Extracting " + shown, "refused: link entries are never created");
    }
    if (!path.accepted()) return finish_begun("Extracting " + shown, "refused: " + path.refusal);
    if (entry.kind == EntryKind::folder) {
      if (keep_folders_) folder(entry, path.components, shown);
      return;
    }
    file(entry, keep_folders_ ? path.components
                              : std::vector<std::string>{path.components.back()},
         shown);
  }

  RunSummary summary;

 private:
  void finish_begun(const std::string& start, const std::string& result) {
    out_.line(start + " ... " + result);
    if (result == "ok") {
      ++summary.done;
    } else {
      ++summary.failed;
    }
  }

  void test(const Entry& entry, const std::string& shown) {
    out_.begin_line("Testing " + shown + " ... ");
    std::string result = "ok";
    if (entry.kind == EntryKind::file) {
      result = decode_failure(
          archive_.decode(entry, [](const std::uint8_t*, std::size_t) { return true; }), entry,
          "");
    }
    count(result);
  }

  void folder(const Entry& entry, const std::vector<std::string>& components,
              const std::string& shown) {
    std::string reason;
    if (dest_->make_folders(components, reason)) {
      dest_->remember_folder_time(components, entry.modified);
      reason = "ok";
    }
    finish_begun("Creating folder " + shown, reason);
  }

  void file(const Entry& entry, const std::vector<std::string>& components,
            const std::string& shown) {
    out_.begin_line("Extracting " + shown + " ... ");
    if (!Archive::method_supported(entry.method)) {
      return count(decode_failure(DecodeStatus::unsupported_method, entry, ""));
    }
    std::string reason;
    std::optional<PendingFile> pending = dest_->begin_file(components, reason);
    if (!pending) return count(reason);
    const DecodeStatus status = archive_.decode(entry, [&](const std::uint8_t* data,
                                                           std::size_t length) {
      return pending->write(data, length);
    });
    if (status != DecodeStatus::ok) return count(decode_failure(status, entry, pending->reason()));
    if (!pending->commit(DestTree::file_mode(entry.unix_mode), entry.modified)) {
      return count(pending->reason());
    }
    dest_->note_file(components);
    count("ok");
  }

  void count(const std::string& result) {
    out_.end_line(result);
    if (result == "ok") {
      ++summary.done;
    } else {
      ++summary.failed;
    }
  }

  Archive& archive_;
  DestTree* dest_;
  bool keep_folders_;
  Output& out_;
};

}  // namespace

RunSummary extract_entries(Archive& archive, DestTree* dest, bool keep_folders,
                           const std::vector<std::string>& patterns, Output& out) {
  Run run(archive, dest, keep_folders, out);
  Entry entry;
  std::string problem;
  for (;;) {
    const NextStatus status = archive.next(entry, problem);
    if (status == NextStatus::end) break;
    if (status == NextStatus::damaged) {
      out.line("Archive damaged: " + problem);
      run.summary.damaged = true;
      break;
    }
    if (!matches_any(patterns, selection_components(entry, make_entry_path(entry.name)))) {
      continue;
    }
    run.entry(entry);
  }
  if (dest) dest->apply_folder_times();

  RunSummary summary = run.summary;
  const char* verb = dest ? "extracted" : "tested";
  std::string line = std::to_string(summary.done) + (summary.done == 1 ? " entry " : " entries ") +
                     verb;
  if (summary.failed > 0) {
    line += ", " + std::to_string(summary.failed) + " failed.";
  } else if (summary.damaged) {
    line += ", the rest of the archive is unreadable.";
  } else if (summary.done == 0) {
    line = "No entry matches.";
  } else {
    line += dest ? ", all checked." : ", all CRCs match.";
  }
  out.line(line);
  return summary;
}

int exit_code(const RunSummary& summary) {
  if (summary.damaged) return 2;
  return summary.failed > 0 ? 1 : 0;
}

}  // namespace lha
