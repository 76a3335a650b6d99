// The numbers the program's open files carry, named once for every phase.
// Number 3 serves one file at a time; the level listings of the tree walk
// take the walk's level (2, 3, ...), after the work list is written.
#pragma once

namespace vornale {

constexpr int kRawListingFile = 1;     // VORNALE.XQ1, read while the work list is made
constexpr int kWorkListFile = 1;       // VORNALE.XQ0, read from the first archive to the farewell
constexpr int kNewWorkListFile = 2;    // VORNALE.XQ0 while it is written
constexpr int kScriptFile = 3;         // VRNBATCH.BAT, written
constexpr int kMarkerFile = 3;         // ~VRN\VORNALE., written
constexpr int kStartRecordFile = 3;    // VORNALE.K1, read
constexpr int kTemporaryMarkFile = 3;  // the record of the run's own ~VRN, written

}  // namespace vornale
