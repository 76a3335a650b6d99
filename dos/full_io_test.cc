#include "dos/full_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "dos/unique_fd.h"

namespace {

dos::UniqueFd temporary_file() {
  FILE* file = ::tmpfile();
  EXPECT_NE(file, nullptr);
  dos::UniqueFd fd(::dup(::fileno(file)));
  ::fclose(file);
  return fd;
}

// A read that comes in pieces (one packet a read) is gathered until the
// buffer is full or the writer is gone.
TEST(FullIo, ReadFullGathersPiecesUntilFullOrTheEnd) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
  dos::UniqueFd reader(ends[0]);
  dos::UniqueFd writer(ends[1]);
  for (const char* piece : {"ab", "cde", "fgh"}) ASSERT_TRUE(dos::write_all(writer.get(), piece));
  char buffer[16] = {};
  ASSERT_EQ(dos::read_full(reader.get(), buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  writer.reset();
  ASSERT_EQ(dos::read_full(reader.get(), buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "fgh");  // the rest of "cde" went with its packet
  EXPECT_EQ(dos::read_full(reader.get(), buffer, sizeof buffer), 0);
}

// At an offset, whatever the file position; the position stays, and a
// read past the end is short.
TEST(FullIo, AtAnOffsetLeavesTheFilePosition) {
  dos::UniqueFd file = temporary_file();
  ASSERT_TRUE(dos::write_all(file.get(), "0123456789"));
  ASSERT_TRUE(dos::write_all_at(file.get(), "ab", 2, 3));
  EXPECT_EQ(::lseek(file.get(), 0, SEEK_CUR), 10);
  char buffer[8] = {};
  ASSERT_EQ(dos::read_full_at(file.get(), buffer, sizeof buffer, 6), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  ASSERT_EQ(dos::read_full_at(file.get(), buffer, 6, 0), 6);
  EXPECT_EQ(std::string(buffer, 6), "012ab5");
  EXPECT_EQ(::lseek(file.get(), 0, SEEK_CUR), 10);
}

TEST(FullIo, FailuresSayWhyInErrno) {
  dos::UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full);
  errno = 0;
  EXPECT_FALSE(dos::write_all(full.get(), "x"));
  EXPECT_EQ(errno, ENOSPC);

  dos::UniqueFd file = temporary_file();
  char byte = 0;
  errno = 0;
  EXPECT_FALSE(dos::write_all_at(file.get(), &byte, 1, -1));
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(dos::read_full_at(file.get(), &byte, 1, -1), -1);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(dos::read_full(-1, &byte, 1), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
