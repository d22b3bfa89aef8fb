#include "rifcat/byte_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace rifcat {
namespace {

constexpr size_t kMinCapacity = size_t{64} << 10;

// Rounds up to a whole number of pages; returns 0 on overflow.
size_t roundToPages(size_t n) {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  if (n > std::numeric_limits<size_t>::max() - (page - 1)) return 0;
  return (n + page - 1) / page * page;
}

}  // namespace

#if defined(__EMSCRIPTEN__)

// WebAssembly has one linear memory and no mremap: plain malloc and realloc.
ByteBuffer::~ByteBuffer() { std::free(data_); }

bool ByteBuffer::reserve(size_t n) {
  if (n <= capacity_) return true;
  const size_t bytes = roundToPages(n < kMinCapacity ? kMinCapacity : n);
  if (bytes == 0) return false;
  void* p = std::realloc(data_, bytes);
  if (p == nullptr) return false;
  data_ = static_cast<uint8_t*>(p);
  capacity_ = bytes;
  return true;
}

void ByteBuffer::shrinkToFit() {
  if (size_ == capacity_) return;
  if (size_ == 0) {
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
    return;
  }
  // Shrinking in place: realloc gives the tail back to the allocator.
  void* p = std::realloc(data_, size_);
  if (p == nullptr) return;
  data_ = static_cast<uint8_t*>(p);
  capacity_ = size_;
}

#else

constexpr size_t kHugePageSize = size_t{2} << 20;

ByteBuffer::~ByteBuffer() {
  if (data_ != nullptr) munmap(data_, capacity_);
}

bool ByteBuffer::reserve(size_t n) {
  if (n <= capacity_) return true;
  const size_t bytes = roundToPages(n < kMinCapacity ? kMinCapacity : n);
  if (bytes == 0) return false;
  void* p = data_ == nullptr ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                             : mremap(data_, capacity_, bytes, MREMAP_MAYMOVE);
  if (p == MAP_FAILED) return false;
  // Large buffers are written front to back once per section; huge pages
  // make the first touch of each page far cheaper. Refusal is harmless.
  if (bytes >= kHugePageSize) madvise(p, bytes, MADV_HUGEPAGE);
  data_ = static_cast<uint8_t*>(p);
  capacity_ = bytes;
  return true;
}

void ByteBuffer::shrinkToFit() {
  const size_t bytes = roundToPages(size_);
  if (bytes >= capacity_) return;
  if (bytes == 0) {
    munmap(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
    return;
  }
  void* p = mremap(data_, capacity_, bytes, 0);
  if (p == MAP_FAILED) return;
  data_ = static_cast<uint8_t*>(p);
  capacity_ = bytes;
}

#endif

bool ByteBuffer::reserveMore(size_t n) {
  if (n <= capacity_ - size_) return true;
  if (n > std::numeric_limits<size_t>::max() - size_) return false;
  const size_t need = size_ + n;
  const size_t doubled = capacity_ > std::numeric_limits<size_t>::max() / 2
                             ? std::numeric_limits<size_t>::max()
                             : capacity_ * 2;
  // Fall back to the exact need when doubling asks for too much.
  return (doubled > need && reserve(doubled)) || reserve(need);
}

bool ByteBuffer::append(const void* bytes, size_t n) {
  if (!reserveMore(n)) return false;
  if (n != 0) std::memcpy(data_ + size_, bytes, n);
  size_ += n;
  return true;
}

}  // namespace rifcat
