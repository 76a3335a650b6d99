// The journal of one run: what the programs of a run tell each other, kept
// in an anonymous memory file that lives as long as some program of the run
// holds it. The program makes it at start-up and names it in the environment
// as VORNALE_RUN="<descriptor>:<run id>"; every program the run starts, forked
// or exec'd, inherits the descriptor (it is not closed on exec) and finds the
// journal there. A descriptor that is not the journal of that id is ignored.
//
// Records are only ever appended, each under the file's lock, after the
// writer has read every record before it, so all processes of the run read
// the same records in the same order. The file's head holds where the
// records end: a writer moves it past its records once they are written
// whole, so a reader needs no lock and reads no record cut short, and what
// a writer killed while writing left beyond it is overwritten by the next
// one. Each process maps the head, so seeing that nothing was written since
// costs no system call; the lock is a mutex there too, which costs none
// unless another program holds it, and which a writer killed holding it
// gives up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace run {

// One record: a kind letter and its fields.
struct JournalRecord {
  char kind = 0;
  std::vector<std::string> fields;
};

// A record's fields read in order; a field missing, or not a number where
// one is read, fails the whole read.
class JournalFields {
 public:
  explicit JournalFields(const std::vector<std::string>& fields) : fields_(fields) {}
  bool ok() const { return ok_; }
  std::size_t left() const { return fields_.size() - at_; }
  std::uint64_t number();
  std::string text();

 private:
  const std::vector<std::string>& fields_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

class RunJournal {
 public:
  // A new journal; null when the host cannot make one.
  static std::unique_ptr<RunJournal> create();
  // The journal that `value` (as VORNALE_RUN holds it) names, when its
  // descriptor is open here and holds that journal; else null.
  static std::unique_ptr<RunJournal> open(const char* value);
  ~RunJournal();
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  int descriptor() const { return fd_; }
  std::uint64_t id() const { return id_; }
  // "<descriptor>:<run id>", for VORNALE_RUN.
  std::string environment_value() const;

  // Holds the journal's lock while alive: the mutex in its head, or a
  // record lock of this process when the head could not be mapped when the
  // journal was made.
  class Lock {
   public:
    explicit Lock(const RunJournal& journal);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    const RunJournal& journal_;
  };

  // The records appended since the last call, with or without the lock;
  // false when the file cannot be read.
  bool read_new(std::vector<JournalRecord>& out);
  // Appends, under the lock and after read_new has taken every record, so
  // that nothing recorded since is overwritten. False when the file cannot
  // be written, or when records came that read_new has not taken.
  bool append(const std::vector<JournalRecord>& records);

 private:
  RunJournal(int fd, std::uint64_t id, bool owned, void* head, bool mutex)
      : fd_(fd), id_(id), owned_(owned), head_(static_cast<char*>(head)), mutex_(mutex) {}
  // Where the whole records end, as the head says; 0 when it cannot be read.
  std::uint64_t records_end() const;
  bool set_records_end(std::uint64_t end);

  int fd_;
  std::uint64_t id_;
  bool owned_;  // made by this process, which closes it
  char* head_;  // the head mapped; null when it could not be (it is read and written then)
  bool mutex_;  // the lock is the head's mutex
  std::uint64_t end_ = 0;  // where the records read so far end
};

}  // namespace run
