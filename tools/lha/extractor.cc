#include "tools/lha/extractor.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "dos/names.h"
#include "tools/cores.h"
#include "tools/interruption.h"
#include "tools/lha/command_line.h"
#include "tools/lha/entry_names.h"
#include "tools/lha/entry_path.h"
#include "tools/printable_name.h"
#include "tools/progress.h"
#include "tools/thread.h"

namespace lha {
namespace {

// Entries are planned in order (names checked, folders made, temporary
// files opened), decoded side by side on every core, then reported in
// order, a window at a time so that few descriptors stay open.
constexpr std::size_t kWindow = 64;

// Why a link's target is refused, "" when it is stored as it is: a target
// that is absolute or climbs out of the tree is the reader's business, but
// a DOS device name in it would name the device.
std::string link_target_refusal(const std::string& target) {
  if (target.empty()) return "the link has no target";
  std::string part;
  for (std::size_t i = 0; i <= target.size(); ++i) {
    if (i < target.size() && target[i] != '/' && target[i] != '\\') {
      part += target[i];
      continue;
    }
    if (dos::is_device_name(part)) return "the link points to a DOS device";
    part.clear();
  }
  return "";
}

std::string decode_result(DecodeStatus status, const Entry& entry, const std::string& sink_reason) {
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

// A folder entry that carries data: the extended attributes an OS/2
// archiver stores with a folder. Nothing of it is extracted.
bool has_folder_data(const Entry& entry) {
  return entry.kind == EntryKind::folder && entry.original_size > 0;
}

// One selected entry on its way: what its line says, and the file being
// written when it still has to be decoded.
struct Job {
  const Entry* entry = nullptr;
  std::string line;                  // "Extracting SUB\A.TXT"
  std::string result;                // "ok", "CRC error", "refused: ..."
  std::string aside;                 // what of an entry done was left out
  std::string note;                  // a name that does not read in the code page
  bool decode = false;
  std::optional<PendingFile> file;   // extracting only
  unsigned mode = 0644;              // of the file, once in place
  std::vector<std::string> link;     // a link to create once all files are in place
};

// Writes the lines of a window's jobs in order, each as soon as it and
// every job before it are done, whichever thread ends it; and the progress
// of the first job not done, the one the output waits for. A thread that
// finds another one writing never waits for it (no system call on the way):
// the writer looks again for lines due once it has let go.
class WindowReport {
 public:
  using Report = std::function<void(Job&)>;
  WindowReport(std::vector<Job>& jobs, Output& out, const Report& report)
      : jobs_(jobs), finished_(std::make_unique<std::atomic<bool>[]>(jobs.size())), out_(out), report_(report) {
    for (std::size_t i = 0; i < jobs.size(); ++i) finished_[i] = !jobs[i].decode;
  }

  void finished(const Job& job) {
    finished_[static_cast<std::size_t>(&job - jobs_.data())] = true;
    write_due();
  }
  // `percent` of the job's bytes are done: shown when the output waits for it.
  void progress(const Job& job, int percent) {
    {
      const std::unique_lock lock(mutex_, std::try_to_lock);
      if (!lock.owns_lock() || head_due() || next_ >= jobs_.size() || &jobs_[next_] != &job) return;
      out_.progress(tools::progress_text(job.line, " ... ", percent));
    }
    if (head_due()) write_due();
  }
  // Writes every line due: the leading jobs that need no decoding at the
  // start, and whatever a thread that gave way left.
  void write_due() {
    do {
      const std::unique_lock lock(mutex_, std::try_to_lock);
      if (!lock.owns_lock()) return;
      const HeldLines held(out_);
      while (head_due()) report_(jobs_[next_++]);
    } while (head_due());
  }

 private:
  bool head_due() const { return next_ < jobs_.size() && finished_[next_]; }

  std::mutex mutex_;
  std::vector<Job>& jobs_;
  std::unique_ptr<std::atomic<bool>[]> finished_;  // by index in jobs_
  std::atomic<std::size_t> next_ = 0;              // the first job whose line is not written
  Output& out_;
  const Report& report_;
};

class Run {
 public:
  Run(const Archive& archive, DestTree* dest, bool keep_folders)
      : archive_(archive), dest_(dest), keep_folders_(keep_folders) {}

  // Decides what becomes of the entry; makes folders and opens its file.
  Job plan(const Entry& entry) {
    Job job;
    job.entry = &entry;
    const EntryPath path = make_entry_path(entry.name);
    const std::string shown = shown_name(entry.name, path);
    if (!dest_) {
      job.line = "Testing " + shown;
      job.decode = entry.kind == EntryKind::file || has_folder_data(entry);
      job.result = "ok";
      return job;
    }
    job.line = "Extracting " + shown;
    if (!path.accepted()) {
      job.result = "refused: " + path.refusal;
    } else if (entry.kind == EntryKind::link) {
      job.line = "Creating link " + shown + " -> " + display_name(entry.link_target);
      plan_link(entry, path.components, job);
    } else if (entry.kind == EntryKind::folder) {
      job.line = "Creating folder " + shown;
      plan_folder(entry, path.components, job);
    } else {
      plan_file(entry, path.components, job);
    }
    return job;
  }

  // Decodes (and puts in place) the file of one job; safe on any thread.
  // `report` hears how far it is.
  void decode(Job& job, WindowReport& report) const {
    const Entry& entry = *job.entry;
    tools::ProgressMeter meter;
    auto note_progress = [&](std::size_t length) {
      if (meter.advance(length, entry.original_size)) report.progress(job, meter.percent());
    };
    if (!job.file) {
      job.result = decode_result(
          archive_.decode(entry, [&](const std::uint8_t*, std::size_t length) {
            note_progress(length);
            return !tools::termination_requested();
          }),
          entry, "interrupted");
      if (job.result == "ok" && entry.kind == EntryKind::folder) {
        job.aside = ", its " + std::to_string(entry.original_size) + " bytes of extended attributes left out";
      }
      return;
    }
    PendingFile& file = *job.file;
    const DecodeStatus status = archive_.decode(entry, [&](const std::uint8_t* data, std::size_t length) {
      note_progress(length);
      return file.write(data, length);
    });
    if (status != DecodeStatus::ok) {
      job.result = decode_result(status, entry, file.reason());
    } else if (!file.commit(job.mode, entry.modified)) {
      job.result = file.reason();
    } else {
      job.result = "ok";
    }
    job.file.reset();  // removes the temporary file when it was not put in place
  }

 private:
  void plan_folder(const Entry& entry, const std::vector<std::string>& components, Job& job) {
    job.result = "ok";
    // Its data is checked, then left out.
    job.decode = has_folder_data(entry);
    if (!keep_folders_) return;
    if (!dest_->make_folders(components, job.result)) return;
    dest_->remember_folder_time(components, entry.modified);
  }

  // Links are created after every file, so that nothing is ever written
  // through one; their names are taken now, so that no later entry passes
  // through them.
  void plan_link(const Entry& entry, const std::vector<std::string>& path, Job& job) {
    const std::vector<std::string> components = placed(path);
    const std::string refusal = link_target_refusal(entry.link_target);
    if (!refusal.empty()) {
      job.result = "refused: " + refusal;
    } else if (dest_->reserve_link(components, job.result)) {
      job.link = components;
    }
  }

  void plan_file(const Entry& entry, const std::vector<std::string>& path, Job& job) {
    const std::vector<std::string> components = placed(path);
    if (!Archive::method_supported(entry.method)) {
      job.result = decode_result(DecodeStatus::unsupported_method, entry, "");
      return;
    }
    job.mode = DestTree::file_mode(entry.unix_mode);
    std::optional<PendingFile> file = dest_->begin_file(components, job.mode, job.result);
    if (!file) return;
    job.file.emplace(std::move(*file));
    // The name is taken from now on, so that a later entry of the same
    // name (in any case) is refused even while this one is being written.
    dest_->note_file(components);
    job.decode = true;
  }

  std::vector<std::string> placed(const std::vector<std::string>& path) const {
    return keep_folders_ ? path : std::vector<std::string>{path.back()};
  }

  const Archive& archive_;
  DestTree* dest_;
  bool keep_folders_;
};

void decode_side_by_side(const Run& run, std::vector<Job>& jobs, WindowReport& report) {
  std::vector<Job*> pending;
  std::uint64_t total = 0;
  for (Job& job : jobs) {
    if (!job.decode) continue;
    pending.push_back(&job);
    total += job.entry->original_size;
  }
  // The biggest first: the last one taken then ends soon after the others.
  std::stable_sort(pending.begin(), pending.end(), [](const Job* a, const Job* b) {
    return a->entry->original_size > b->entry->original_size;
  });
  // Decoding 32 KiB takes some tenths of a millisecond, several times what a
  // thread costs to start: one thread for every 32 KiB, up to one per job
  // and core; and no more than the biggest job goes into the total, as the
  // decoding lasts as long as that job at least: more threads would not
  // end it sooner.
  const std::uint64_t biggest =
      pending.empty() ? 1 : std::max<std::uint64_t>(1, pending.front()->entry->original_size);
  const std::size_t threads = std::min<std::uint64_t>(
      {pending.size(), tools::usable_cores(), std::max<std::uint64_t>(1, total >> 15),
       (total + biggest - 1) / biggest});
  report.write_due();
  // Each job is taken by the next free thread; this one works too.
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < pending.size(); i = next++) {
      try {
        run.decode(*pending[i], report);
      } catch (const std::exception& error) {
        pending[i]->result = std::string("failed: ") + error.what();
        pending[i]->file.reset();
      }
      report.finished(*pending[i]);
    }
  };
  std::vector<tools::Thread> workers;
  try {
    workers.reserve(threads);
    for (std::size_t i = 1; i < threads; ++i) workers.emplace_back(work);
  } catch (const std::exception&) {
    // No more threads to be had: the ones started (and this one) do it all.
  }
  work();
  for (tools::Thread& worker : workers) worker.join();
  report.write_due();
}

}  // namespace

RunSummary extract_entries(Archive& archive, DestTree* dest, bool keep_folders,
                           const std::vector<std::string>& patterns,
                           const dos::CodePageSetting& code_pages, Output& out) {
  RunSummary summary;
  std::vector<Entry> all;
  std::string problem;
  for (Entry entry;;) {
    const NextStatus status = archive.next(entry, problem);
    if (status == NextStatus::end) break;
    if (status == NextStatus::damaged) {
      summary.damaged = true;
      break;
    }
    if (!keep_folders && dest && entry.kind == EntryKind::folder) continue;
    all.push_back(entry);
  }
  // The code page is the archive's: chosen from all its names at once.
  const ArchiveCodePage code_page = choose_code_page(all, code_pages);
  summary.code_page = code_page.code_page;
  if (!code_page.guess_line.empty()) out.line(code_page.guess_line);
  std::vector<Entry> entries;
  std::vector<std::string> notes;
  // Folder entries without a name (some archivers write them) name no
  // folder to make and hold no data: they are left out, with one line.
  int nameless = 0;
  for (Entry& entry : all) {
    if (entry.name.empty() && entry.kind == EntryKind::folder && entry.original_size == 0) {
      ++nameless;
      continue;
    }
    std::string note = read_names_in_unicode(entry, code_page.code_page);
    const EntryPath path = make_entry_path(entry.name);
    if (!matches_any(patterns, path.accepted() ? path.components : split_components(entry.name))) {
      continue;
    }
    entries.push_back(std::move(entry));
    notes.push_back(std::move(note));
  }

  Run run(archive, dest, keep_folders);
  auto report = [&](const Job& job) {
    out.line(job.line + " ... " + job.result + job.aside + job.note);
    if (job.result == "ok") {
      ++summary.done;
    } else {
      ++summary.failed;
      if (summary.failure.empty()) summary.failure = job.result + " in " + job.entry->name;
    }
  };
  std::vector<Job> links;
  // A link's line waits for the link, made once every file is in place.
  const WindowReport::Report report_or_keep = [&](Job& job) {
    if (job.link.empty()) {
      report(job);
    } else {
      links.push_back(std::move(job));
    }
  };
  for (std::size_t start = 0; start < entries.size() && !tools::termination_requested();
       start += kWindow) {
    std::vector<Job> jobs;
    const std::size_t end = std::min(entries.size(), start + kWindow);
    for (std::size_t i = start; i < end; ++i) {
      jobs.push_back(run.plan(entries[i]));
      jobs.back().note = notes[i];
    }
    WindowReport window_report(jobs, out, report_or_keep);
    decode_side_by_side(run, jobs, window_report);
  }
  // The last lines go out together.
  const HeldLines held(out);
  // The last step: every file is in place, and no later entry can pass
  // through a link, so none is ever followed.
  for (Job& job : links) {
    if (tools::termination_requested()) break;
    if (dest->make_link(job.link, job.entry->link_target, job.entry->modified, job.result)) {
      job.result = "ok";
    }
    report(job);
  }
  if (dest) {
    dest->remove_unused_folders();
    dest->apply_folder_times();
  }
  if (tools::termination_requested()) {
    out.line("Interrupted.");
    ++summary.failed;
    summary.failure = "interrupted";
    return summary;
  }
  if (summary.damaged) {
    out.line("Archive damaged: " + problem);
    if (summary.failure.empty())
      summary.failure = problem == "not an LZH archive" ? problem : "archive damaged: " + problem;
  }
  if (nameless > 0) {
    out.line(std::to_string(nameless) + (nameless == 1 ? " folder entry" : " folder entries") +
             " without a name left out: they hold no data.");
  }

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
