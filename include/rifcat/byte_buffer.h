// A growable byte buffer backed by its own anonymous mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace rifcat {

// Grows with mremap, so a large buffer is moved by the kernel without a
// copy, and asks for transparent huge pages once it is large (in
// WebAssembly, which has neither, with realloc). clear() keeps
// the memory so that a buffer can be reused from one section to the next.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer();
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  std::string_view view() const {
    return {reinterpret_cast<const char*>(data_), size_};
  }

  // Makes room for at least `n` bytes in all. Returns false when the memory
  // cannot be had; the buffer is then unchanged.
  [[nodiscard]] bool reserve(size_t n);
  // Makes room for `n` more bytes, growing geometrically.
  [[nodiscard]] bool reserveMore(size_t n);
  [[nodiscard]] bool append(const void* bytes, size_t n);
  // Sets the size; `n` must not exceed the capacity.
  void setSize(size_t n) { size_ = n; }
  void clear() { size_ = 0; }
  // Gives back the memory past the size (whole pages of it, natively), so
  // that a buffer kept for long holds no more than its bytes.
  void shrinkToFit();
  // Trades contents with `other`, memory and all, without a copy.
  void swap(ByteBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace rifcat
