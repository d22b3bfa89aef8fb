/*
 * Checks that a growable byte buffer keeps its content when it grows, shrinks, is swapped or
 * refuses a request. Each test makes its own buffers, changes them and compares view() with the
 * bytes appended so far. A buffer emptied by shrinkToFit() or swap() is appended to again, so
 * giving up its memory must leave it usable.
 */
#include "rifcat/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace rifcat {
namespace {

TEST(ByteBuffer, GrowingKeepsTheBytes) {
  ByteBuffer b;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    const std::string piece = std::to_string(i) + ",";
    ASSERT_TRUE(b.append(piece.data(), piece.size()));
    expected += piece;
  }
  // Far past the first mapping, so the buffer has been moved by mremap.
  const std::string big(size_t{5} << 20, 'z');
  ASSERT_TRUE(b.append(big.data(), big.size()));
  expected += big;
  EXPECT_EQ(b.view(), expected);
  const size_t capacity = b.capacity();
  b.clear();
  EXPECT_EQ(b.size(), 0U);
  EXPECT_EQ(b.capacity(), capacity);
}

TEST(ByteBuffer, RefusesWhatCannotBeHad) {
  ByteBuffer b;
  ASSERT_TRUE(b.append("abc", 3));
  EXPECT_FALSE(b.reserve(SIZE_MAX));
  // Added to the 3 bytes held, this count would wrap size_t round to 1, so a bare sum would look
  // like a tiny request.
  EXPECT_FALSE(b.reserveMore(SIZE_MAX - 1));
  EXPECT_FALSE(b.reserve(size_t{1} << 62));
  EXPECT_EQ(b.view(), "abc");
}

}  // namespace
TEST(ByteBuffer, ShrinkToFitKeepsTheBytes) {
  ByteBuffer b;
  ASSERT_TRUE(b.reserve(size_t{8} << 20));
  ASSERT_TRUE(b.append("abc", 3));
  b.shrinkToFit();
  EXPECT_EQ(b.view(), "abc");
  EXPECT_LT(b.capacity(), size_t{1} << 20);
  ASSERT_TRUE(b.append("d", 1));
  EXPECT_EQ(b.view(), "abcd");
  b.clear();
  b.shrinkToFit();
  EXPECT_EQ(b.capacity(), 0u);
  ASSERT_TRUE(b.append("e", 1));
  EXPECT_EQ(b.view(), "e");
}

TEST(ByteBuffer, SwapTradesTheMemory) {
  ByteBuffer a;
  ByteBuffer b;
  ASSERT_TRUE(a.append("abc", 3));
  const uint8_t* memory = a.data();
  a.swap(b);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(b.view(), "abc");
  EXPECT_EQ(b.data(), memory);
  ASSERT_TRUE(a.append("x", 1));
  EXPECT_EQ(a.view(), "x");
}

}  // namespace rifcat
