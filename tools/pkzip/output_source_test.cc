#include "tools/pkzip/output_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace pkzip {
namespace {

// One step of libzip's writing: `length` bytes of `fill` at the position,
// or (length 0) a move to `seek`.
struct Step {
  std::size_t length;
  char fill;
  zip_int64_t seek = 0;
};

// libzip writes each entry's header, its data, then goes back to fill the
// header in: wherever the header lies (among the bytes gathered, or in the
// file already), the file ends up as the steps wrote it, and its size is told.
TEST(OutputSource, TheFileHoldsWhatWasWrittenWhereverLibzipWentBack) {
  const std::size_t mib = std::size_t{1} << 20;
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"small entries, headers filled in among the bytes gathered",
       {{30, 'h'}, {500, 'd'}, {0, 0, 0}, {30, 'H'}, {0, 0, 530}, {30, 'i'}, {200, 'e'}, {0, 0, 530}, {30, 'I'},
        {0, 0, 760}, {100, 'c'}}},
      {"a big entry, its header filled in once written out",
       {{30, 'h'}, {mib + 5000, 'd'}, {0, 0, 0}, {30, 'H'}, {0, 0, 30 + mib + 5000}, {100, 'c'}}},
      {"a write over the end",
       {{10, 'a'}, {0, 0, 5}, {10, 'b'}, {0, 0, 2}, {3, 'c'}}},
  };
  for (const Case& c : cases) {
    test_support::TempDir dir;
    const int fd = ::open((dir.path() / "OUT").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::uint64_t size = 0;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = make_output_source(-1, fd, &error, &size, true);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(zip_source_begin_write(source), 0) << c.what;
    std::string expected;
    std::size_t at = 0;
    for (const Step& step : c.steps) {
      if (step.length == 0) {
        ASSERT_EQ(zip_source_seek_write(source, step.seek, SEEK_SET), 0) << c.what;
        at = static_cast<std::size_t>(step.seek);
        continue;
      }
      const std::string bytes(step.length, step.fill);
      ASSERT_EQ(zip_source_write(source, bytes.data(), bytes.size()), static_cast<zip_int64_t>(bytes.size()))
          << c.what;
      if (expected.size() < at + bytes.size()) expected.resize(at + bytes.size(), '\0');
      expected.replace(at, bytes.size(), bytes);
      at += bytes.size();
      ASSERT_EQ(zip_source_tell_write(source), static_cast<zip_int64_t>(at)) << c.what;
    }
    ASSERT_EQ(zip_source_commit_write(source), 0) << c.what;
    zip_source_free(source);
    zip_error_fini(&error);
    ::close(fd);
    EXPECT_EQ(size, expected.size()) << c.what;
    EXPECT_TRUE(test_support::read_file(dir.path() / "OUT") == expected) << c.what;
  }
}

}  // namespace
}  // namespace pkzip
