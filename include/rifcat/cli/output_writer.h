// The command line's one buffered writer, through which all of its standard
// output goes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "rifcat/error.h"

namespace rifcat {

// Bytes come out in program order. A flush forced by a full buffer stops at
// the last line feed in it, so readers see whole lines. Short writes and
// EINTR are retried; any other failure is returned as a kWrite error whose
// message is the errno text, and it sticks: later calls fail the same way
// without writing. A closed pipe raises SIGPIPE as usual.
class OutputWriter {
 public:
  explicit OutputWriter(int fd);
  // Collects everything written in `sink` instead of a file (tests, fuzzing).
  explicit OutputWriter(std::string* sink);
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  Result write(std::string_view bytes);
  // Writes `bytes` without copying them into the buffer when they are large.
  Result writeLarge(std::string_view bytes);
  Result flush();

 private:
  Result emit(const char* bytes, size_t n);
  Result flushUpTo(size_t n);

  int fd_ = -1;
  std::string* sink_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  Result failure_;
};

}  // namespace rifcat
