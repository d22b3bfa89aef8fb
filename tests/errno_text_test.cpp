/*
 * Compares errnoText() with fixed texts for chosen Linux error numbers, then scans 1 to 132 for a
 * worded text in place of the bare number. Both tests must agree on which numbers have no words.
 */
#include "rifcat/error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace rifcat {
namespace {

TEST(ErrnoText, FixedLowerCaseTexts) {
  const std::pair<int, const char*> cases[] = {
      {EPERM, "operation not permitted"},
      {ENOENT, "no such file or directory"},
      {EINTR, "interrupted system call"},
      {EIO, "input/output error"},
      {ENXIO, "no such device or address"},
      {EAGAIN, "resource temporarily unavailable"},
      {ENOMEM, "cannot allocate memory"},
      {EACCES, "permission denied"},
      {ENODEV, "no such device"},
      {ENOTDIR, "not a directory"},
      {EISDIR, "is a directory"},
      {EINVAL, "invalid argument"},
      {ENFILE, "too many open files in system"},
      {EMFILE, "too many open files"},
      {EFBIG, "file too large"},
      {ENOSPC, "no space left on device"},
      {EROFS, "read-only file system"},
      {EPIPE, "broken pipe"},
      {ENAMETOOLONG, "file name too long"},
      {ELOOP, "too many levels of symbolic links"},
      {ESTALE, "stale NFS file handle"},
      {132, "operation not possible due to RF-kill"},
      {0, "errno 0"},
      {41, "errno 41"},
      {58, "errno 58"},
      {133, "errno 133"},
      {-5, "errno -5"},
  };
  for (const auto& [err, text] : cases) EXPECT_EQ(errnoText(err), text) << err;
}

TEST(ErrnoText, EveryNumberUpTo132HasALowerCaseText) {
  for (int err = 1; err <= 132; ++err) {
    // Linux assigns no error to these two numbers, so they get "errno 41" and "errno 58", as the
    // test above expects.
    if (err == 41 || err == 58) continue;
    const std::string text = errnoText(err);
    // rfind from position 0 can match only at the start, so a result of 0 means the fallback text
    // came back.
    EXPECT_NE(text.rfind("errno ", 0), 0U) << err;
    EXPECT_FALSE(text.empty() || (text[0] >= 'A' && text[0] <= 'Z')) << err;
  }
}

}  // namespace
}  // namespace rifcat
