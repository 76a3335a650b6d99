#include "run/run_journal.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "dos/full_io.h"

namespace run {

namespace {

constexpr char kMagic[8] = {'V', 'R', 'N', 'J', 'R', 'N', 'L', '2'};
// The magic, the run id, where the whole records end, which lock guards
// the appends (1: the mutex that follows, 0: a record lock of the file).
constexpr std::uint64_t kIdAt = 8;
constexpr std::uint64_t kEndAt = 16;
constexpr std::uint64_t kLockKindAt = 24;
constexpr std::uint64_t kMutexAt = 64;
constexpr std::uint64_t kHeaderSize = kMutexAt + sizeof(pthread_mutex_t);
constexpr std::uint32_t kLongestRecord = 1u << 20;

void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t get_u32(const char* at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(at[i])) << (8 * i);
  return value;
}

// A record is its length, its kind, then each field as a length and bytes.
std::string encode(const JournalRecord& record) {
  std::string body(1, record.kind);
  for (const std::string& field : record.fields) {
    put_u32(body, static_cast<std::uint32_t>(field.size()));
    body += field;
  }
  std::string out;
  put_u32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

bool decode(const char* body, std::uint32_t size, JournalRecord& record) {
  if (size < 1) return false;
  record.kind = body[0];
  record.fields.clear();
  for (std::uint32_t at = 1; at < size;) {
    if (size - at < 4) return false;
    const std::uint32_t length = get_u32(body + at);
    at += 4;
    if (length > size - at) return false;
    record.fields.emplace_back(body + at, length);
    at += length;
  }
  return true;
}

// The whole of `size` bytes at `at`, read or written.
bool write_all(int fd, std::string bytes, off_t at) { return dos::write_all_at(fd, bytes.data(), bytes.size(), at); }
bool read_all(int fd, char* data, std::size_t size, off_t at) {
  return dos::read_full_at(fd, data, size, at) == static_cast<ssize_t>(size);
}

// The head of the journal in `fd`, shared with every process that maps it;
// null when it cannot be mapped.
void* map_head(int fd) {
  void* head = ::mmap(nullptr, kHeaderSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return head == MAP_FAILED ? nullptr : head;
}

std::atomic_ref<std::uint64_t> end_in(char* head) {
  return std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(head + kEndAt));
}

pthread_mutex_t* mutex_in(char* head) { return reinterpret_cast<pthread_mutex_t*>(head + kMutexAt); }

// Shared by every process that maps the head; one that dies holding it
// leaves it to the next, which finds every record below the end whole.
bool make_mutex(char* head) {
  pthread_mutexattr_t attributes;
  if (::pthread_mutexattr_init(&attributes) != 0) return false;
  const bool made = ::pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
                    ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                    ::pthread_mutex_init(mutex_in(head), &attributes) == 0;
  ::pthread_mutexattr_destroy(&attributes);
  return made;
}

// Descriptors 0-2 are a child's standard streams: the journal stays above.
int above_standard_streams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD, 3);
  ::close(fd);
  return moved;
}

}  // namespace

std::uint64_t JournalFields::number() {
  std::uint64_t value = 0;
  if (at_ >= fields_.size()) {
    ok_ = false;
    return 0;
  }
  const std::string& text = fields_[at_++];
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  ok_ = ok_ && error == std::errc() && end == text.data() + text.size();
  return value;
}

std::string JournalFields::text() {
  if (at_ >= fields_.size()) {
    ok_ = false;
    return {};
  }
  return fields_[at_++];
}

std::unique_ptr<RunJournal> RunJournal::create() {
  // Not closed on exec: the programs the run starts inherit it.
  int fd = ::memfd_create("vornale-run", 0);
  if (fd < 0) fd = ::open("/tmp", O_TMPFILE | O_RDWR, 0600);
  fd = above_standard_streams(fd);
  if (fd < 0) return nullptr;
  std::uint64_t id = 0;
  // The id tells this run's journal from a descriptor of the same number
  // that another process may have.
  if (::getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id))
    id = static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(::time(nullptr));
  char header[kHeaderSize] = {};
  const std::uint64_t end = kHeaderSize;
  std::memcpy(header, kMagic, sizeof kMagic);
  std::memcpy(header + kIdAt, &id, sizeof id);
  std::memcpy(header + kEndAt, &end, sizeof end);
  if (!write_all(fd, std::string(header, sizeof header), 0)) {
    ::close(fd);
    return nullptr;
  }
  // Nobody else knows the journal yet: its lock is chosen before it is named.
  char* head = static_cast<char*>(map_head(fd));
  const std::uint64_t mutex = head && make_mutex(head) ? 1 : 0;
  if (mutex) std::memcpy(head + kLockKindAt, &mutex, sizeof mutex);
  std::unique_ptr<RunJournal> journal(new RunJournal(fd, id, true, head, mutex == 1));
  journal->end_ = kHeaderSize;
  return journal;
}

std::unique_ptr<RunJournal> RunJournal::open(const char* value) {
  if (value == nullptr) return nullptr;
  char* end = nullptr;
  errno = 0;
  const long fd = std::strtol(value, &end, 10);
  if (errno != 0 || end == value || *end != ':' || fd < 3 || fd > 1 << 20) return nullptr;
  const char* id_text = end + 1;
  const unsigned long long id = std::strtoull(id_text, &end, 16);
  if (end == id_text || *end != '\0') return nullptr;
  // A plain file at least as long as a head, so that mapping it reads no
  // device and touches no page past its end.
  struct stat info {};
  if (::fstat(static_cast<int>(fd), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) < kHeaderSize)
    return nullptr;
  void* head = map_head(static_cast<int>(fd));
  char header[kMutexAt];
  if (head) {
    std::memcpy(header, head, sizeof header);
  } else if (!read_all(static_cast<int>(fd), header, sizeof header, 0)) {
    return nullptr;
  }
  std::uint64_t stored = 0, mutex = 0;
  std::memcpy(&stored, header + kIdAt, sizeof stored);
  std::memcpy(&mutex, header + kLockKindAt, sizeof mutex);
  // A journal locked by its mutex is joined only with its head mapped.
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || stored != id || mutex > 1 || (mutex == 1 && !head)) {
    if (head) ::munmap(head, kHeaderSize);
    return nullptr;
  }
  std::unique_ptr<RunJournal> journal(new RunJournal(static_cast<int>(fd), id, false, head, mutex == 1));
  journal->end_ = kHeaderSize;
  return journal;
}

RunJournal::~RunJournal() {
  if (head_) ::munmap(head_, kHeaderSize);
  if (owned_) ::close(fd_);
}

std::uint64_t RunJournal::records_end() const {
  if (head_) return end_in(head_).load(std::memory_order_acquire);
  std::uint64_t end = 0;
  if (!read_all(fd_, reinterpret_cast<char*>(&end), sizeof end, kEndAt)) return 0;
  return end;
}

bool RunJournal::set_records_end(std::uint64_t end) {
  if (head_) {
    end_in(head_).store(end, std::memory_order_release);
    return true;
  }
  return dos::write_all_at(fd_, &end, sizeof end, kEndAt);
}

std::string RunJournal::environment_value() const {
  char id[17];
  std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(id_));
  return std::to_string(fd_) + ":" + id;
}

RunJournal::Lock::Lock(const RunJournal& journal) : journal_(journal) {
  if (journal_.mutex_) {
    // Its holder died: what it wrote past the records' end is written over.
    if (::pthread_mutex_lock(mutex_in(journal_.head_)) == EOWNERDEAD)
      ::pthread_mutex_consistent(mutex_in(journal_.head_));
    return;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  while (::fcntl(journal_.fd_, F_SETLKW, &lock) != 0 && errno == EINTR) {
  }
}

RunJournal::Lock::~Lock() {
  if (journal_.mutex_) {
    ::pthread_mutex_unlock(mutex_in(journal_.head_));
    return;
  }
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  ::fcntl(journal_.fd_, F_SETLK, &lock);
}

// The records below the head's end are whole and never written again, so
// they are read without the lock.
bool RunJournal::read_new(std::vector<JournalRecord>& out) {
  const std::uint64_t end = records_end();
  if (end < end_) return false;
  if (end == end_) return true;
  if (end - end_ > std::uint64_t{1} << 32) return false;  // no head of this run's
  std::string bytes(end - end_, '\0');
  if (!read_all(fd_, bytes.data(), bytes.size(), static_cast<off_t>(end_))) return false;
  std::size_t at = 0;
  while (bytes.size() - at >= 4) {
    const std::uint32_t length = get_u32(bytes.data() + at);
    if (length > kLongestRecord || length > bytes.size() - at - 4) break;
    JournalRecord record;
    if (!decode(bytes.data() + at + 4, length, record)) break;
    out.push_back(std::move(record));
    at += 4 + length;
  }
  end_ += at;
  return at == bytes.size();
}

// The records first, then the head's end past them: a writer killed before
// that leaves them unread, to be written over by the next one.
bool RunJournal::append(const std::vector<JournalRecord>& records) {
  if (records.empty()) return true;
  if (records_end() != end_) return false;
  std::string bytes;
  for (const JournalRecord& record : records) bytes += encode(record);
  if (!write_all(fd_, bytes, static_cast<off_t>(end_))) return false;
  if (!set_records_end(end_ + bytes.size())) return false;
  end_ += bytes.size();
  return true;
}

}  // namespace run
