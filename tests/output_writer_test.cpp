/*
 * Drives OutputWriter through a string and through file descriptors and checks the order, the
 * flush points and the errors that come out. A Result that tests as false is success, and one that
 * tests as true holds the Error.
 */
#include "rifcat/cli/output_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace rifcat {
namespace {

TEST(OutputWriter, KeepsProgramOrderAcrossLargeAndSmallWrites) {
  std::string sink;
  OutputWriter out(&sink);
  const std::string big(1 << 20, 'b');
  EXPECT_FALSE(out.write("head\n"));
  EXPECT_FALSE(out.writeLarge(big));
  EXPECT_FALSE(out.write("\n\n"));
  EXPECT_FALSE(out.writeLarge("small"));
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(sink, "head\n" + big + "\n\nsmall");
}

TEST(OutputWriter, FlushesOfAFullBufferEndAtALineEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Without this the read loop below would block on an empty pipe instead of ending with -1.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  // Room for a whole buffer, so the writer never blocks here.
  ASSERT_GE(fcntl(fds[1], F_SETPIPE_SZ, 1 << 20), 1 << 20);
  {
    OutputWriter out(fds[1]);
    // Lines of 100 bytes until the buffer has had to flush once.
    const std::string line = std::string(99, 'l') + "\n";
    std::string got;
    char buf[1 << 16];
    while (got.empty()) {
      ASSERT_FALSE(out.write(line));
      for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        got.append(buf, n);
    }
    EXPECT_EQ(got.back(), '\n');
    // What has arrived is whole 100-byte lines, so the flush cut no line in two.
    EXPECT_EQ(got.size() % line.size(), 0U);
  }
  close(fds[0]);
  close(fds[1]);
}

TEST(OutputWriter, WriteFailuresStick) {
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  OutputWriter out(fd);
  EXPECT_FALSE(out.write("buffered\n"));
  const Result first = out.flush();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, Error::Kind::kWrite);
  EXPECT_EQ(first->message, "no space left on device");
  // This write is short, yet it must return the error of the flush before it.
  const Result again = out.write("more");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->message, "no space left on device");
  close(fd);
}

}  // namespace
}  // namespace rifcat
