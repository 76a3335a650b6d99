/*
 * Turns the finished session record into one string, then writes that string to standard error and
 * settles the exit code. The record is only read, so building the text again gives the same lines.
 */
#include "session/run_report.h"

#include <cstdio>
#include <cstring>

#include "conversion/host_text.h"

namespace vornale {
namespace {

std::string archives(int count) { return count == 1 ? " archive" : " archives"; }

}  // namespace

std::string run_report(const SessionState& state) {
  std::string report;
  state.kept_archives.for_each([&](std::string_view host_path, std::string_view reason) {
    report += "vornale: kept " + escaped_for_terminal(host_path) + ": " + escaped_for_terminal(reason) + "\n";
  });
  const auto kept = static_cast<int>(state.kept_archives.count());
  // A stop gets the count line even when nothing was kept, as in "0 of 40 archives kept".
  if (kept > 0 || state.stopped_by_signal != 0) {
    report += "vornale: " + std::to_string(kept) + " of " + std::to_string(state.archive_total) +
              archives(state.archive_total) + " kept";
    if (state.stopped_by_signal != 0)
      report += ", " + std::to_string(state.archives_not_started) + " not started: the run was stopped";
    report += "\n";
  }
  if (state.log_lines_lost > 0) {
    // With log_error at 0 there is no system error to name, and strerror(0) would read as success
    // beside a lost line.
    const std::string why = state.log_error != 0 ? std::strerror(state.log_error) : "written in part";
    report += "vornale: the log " + escaped_for_terminal(state.log_path) + " is incomplete: " +
              std::to_string(state.log_lines_lost) + (state.log_lines_lost == 1 ? " line" : " lines") +
              " could not be written (" + why + ")\n";
  }
  return report;
}

int report_after_screen(const SessionState& state, int code) {
  const std::string report = run_report(state);
  std::fflush(stderr);
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  constexpr int kNotEverythingDone = 3;
  // Lost log lines turn only a 0 into 3; a code that already tells of another end, such as 130,
  // passes through.
  return code == 0 && state.log_lines_lost > 0 ? kNotEverythingDone : code;
}

}  // namespace vornale
