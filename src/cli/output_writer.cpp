#include "rifcat/cli/output_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "rifcat/error.h"

namespace rifcat {
namespace {

constexpr size_t kBufferSize = size_t{256} << 10;
// Single writes are kept to this size: a pipe takes small writes faster than
// one huge one, and the reader sees output sooner.
constexpr size_t kMaxWrite = size_t{64} << 10;

}  // namespace

OutputWriter::OutputWriter(int fd)
    : fd_(fd), buffer_(std::unique_ptr<char[]>(new char[kBufferSize])) {}

OutputWriter::OutputWriter(std::string* sink)
    : sink_(sink), buffer_(std::unique_ptr<char[]>(new char[kBufferSize])) {}

Result OutputWriter::emit(const char* bytes, size_t n) {
  if (failure_) return failure_;
  if (sink_ != nullptr) {
    sink_->append(bytes, n);
    return {};
  }
  while (n > 0) {
    const ssize_t done = ::write(fd_, bytes, n < kMaxWrite ? n : kMaxWrite);
    if (done < 0) {
      if (errno == EINTR) continue;
      failure_ = Error{Error::Kind::kWrite, errnoText(errno)};
      return failure_;
    }
    if (done == 0) {
      // write(2) makes no progress only on a device that is out of room.
      failure_ = Error{Error::Kind::kWrite, errnoText(ENOSPC)};
      return failure_;
    }
    bytes += done;
    n -= static_cast<size_t>(done);
  }
  return {};
}

Result OutputWriter::flushUpTo(size_t n) {
  Result r = emit(buffer_.get(), n);
  if (r) return r;
  std::memmove(buffer_.get(), buffer_.get() + n, used_ - n);
  used_ -= n;
  return {};
}

Result OutputWriter::write(std::string_view bytes) {
  if (failure_) return failure_;
  while (bytes.size() > kBufferSize - used_) {
    const size_t room = kBufferSize - used_;
    std::memcpy(buffer_.get() + used_, bytes.data(), room);
    used_ += room;
    bytes.remove_prefix(room);
    // Keep a partial last line back, unless it would fill half the buffer.
    const void* lf = memrchr(buffer_.get(), '\n', used_);
    size_t whole = used_;
    if (lf != nullptr) {
      const auto end =
          static_cast<size_t>(static_cast<const char*>(lf) - buffer_.get()) + 1;
      if (used_ - end <= kBufferSize / 2) whole = end;
    }
    if (Result r = flushUpTo(whole)) return r;
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  return {};
}

Result OutputWriter::writeLarge(std::string_view bytes) {
  if (bytes.size() < kBufferSize / 2) return write(bytes);
  if (Result r = flush()) return r;
  return emit(bytes.data(), bytes.size());
}

Result OutputWriter::flush() { return flushUpTo(used_); }

}  // namespace rifcat
