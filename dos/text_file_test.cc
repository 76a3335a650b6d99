/*
 * Tests the line rules of the reader and writer on real descriptors, mostly unlinked temporary
 * files. The helpers turn bytes into a descriptor and a descriptor back into bytes or lines; the
 * reader or writer under test takes over and closes the one it is given.
 */
#include "dos/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A descriptor reading `bytes` from an unlinked temporary file.
int descriptor_with(std::string_view bytes) {
  FILE* file = ::tmpfile();
  EXPECT_NE(file, nullptr);
  // The duplicate keeps the file alive when fclose closes the stream's own descriptor.
  int fd = ::dup(::fileno(file));
  ::fclose(file);
  // Writing leaves the offset at the end, so it is set back to 0 for the reader.
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// Rewinds first, as a duplicate shares its offset with the descriptor that wrote. The caller still
// closes fd.
std::string contents_of(int fd) {
  ::lseek(fd, 0, SEEK_SET);
  std::string bytes;
  char chunk[256];
  ssize_t got;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, got);
  return bytes;
}

std::vector<std::string> lines_of(std::string_view bytes) {
  dos::TextReader reader(descriptor_with(bytes));
  std::vector<std::string> lines;
  while (!reader.at_end()) {
    dos::Result<std::string> line = reader.read_line();
    EXPECT_TRUE(line.ok());
    lines.push_back(line.value);
  }
  // At the end a further read must fail, not give an empty line.
  EXPECT_EQ(reader.read_line().error, dos::Error::input_past_end);
  return lines;
}

using namespace std::string_literals;

TEST(TextReader, ReadingRules) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // In "one\r\r\ntwo" the first CR ends "one" and the second, with its LF, ends an empty line. Two
  // NULs give one empty line: bytes are there, so at_end() is false, yet both are dropped. The
  // 5000-byte line spans two reads of 4096. Literals are split after \x1a because the "a" of
  // "after" would otherwise join the hex escape.
  const Case cases[] = {
      {"", {}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\rtwo\r", {"one", "two"}},
      {"one\r\r\ntwo", {"one", "", "two"}},
      {"one\ntwo\r\n", {"one\ntwo"}},
      {"\n\r\n", {"\n"}},
      {"o\0n\0e\r\n"s, {"one"}},
      {"last line", {"last line"}},
      {"one\r\n\x1a"
       "after\r\n",
       {"one"}},
      {"one\x1a"
       "after",
       {"one"}},
      {"\x1a", {}},
      {"\r\n\r\n", {"", ""}},
      {"\0\0"s, {""}},
      {"caf\x82 \xdb\r\n", {"caf\x82 \xdb"}},
      {std::string(5000, 'x') + "\r\n" + "y", {std::string(5000, 'x'), "y"}},
      // CR as the last byte of one read, its LF the first of the next.
      {std::string(4095, 'x') + "\r\ny", {std::string(4095, 'x'), "y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lines_of(c.bytes), c.lines) << c.bytes;
}

TEST(TextReader, EndTestSeesTheEndOfFileMark) {
  dos::TextReader reader(descriptor_with("a\r\n\x1a"));
  EXPECT_FALSE(reader.at_end());
  EXPECT_EQ(reader.read_line().value, "a");
  EXPECT_TRUE(reader.at_end());
  EXPECT_EQ(reader.read_line().error, dos::Error::input_past_end);
}

TEST(TextReader, FailedReadIsADeviceError) {
  int fd = ::open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // read() gives EISDIR
  ASSERT_GE(fd, 0);
  dos::TextReader reader(fd);
  // No at_end() call comes first: read_line() must find the failure by itself.
  EXPECT_EQ(reader.read_line().error, dos::Error::device_error);
}

TEST(TextWriter, WritesCrLfAndNothingAfterTheLastLine) {
  int fd = descriptor_with("old contents that must not matter");
  // The offset is already 0, so the writer starts at the beginning of an empty file.
  ASSERT_EQ(::ftruncate(fd, 0), 0);
  // Stays open after the writer closes fd, to read the result back.
  int check = ::dup(fd);
  {
    dos::TextWriter writer(fd);
    EXPECT_EQ(writer.write_line("C:\\ARC\\PHOTOS.LZH"), dos::Error::none);
    EXPECT_EQ(writer.write_text("caf\x82"), dos::Error::none);
    // An empty line ends the text written just before, so both make the one line "caf\x82".
    EXPECT_EQ(writer.write_line(""), dos::Error::none);
    // Longer than the 16384-byte limit, so this call flushes by itself before close().
    EXPECT_EQ(writer.write_line(std::string(20000, 'z')), dos::Error::none);
    EXPECT_EQ(writer.close(), dos::Error::none);
  }
  EXPECT_EQ(contents_of(check),
            "C:\\ARC\\PHOTOS.LZH\r\ncaf\x82\r\n" + std::string(20000, 'z') + "\r\n");
  ::close(check);
}

TEST(TextWriter, FullDiskIsReported) {
  int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  dos::TextWriter writer(fd);
  // Three bytes stay far below the flush limit, so the device is first written to, and fails, in
  // close().
  EXPECT_EQ(writer.write_line("x"), dos::Error::none);  // buffered
  EXPECT_EQ(writer.close(), dos::Error::disk_full);
}

}  // namespace
