/*
 * Holds the content of one section in memory until take() moves it out. Running out of memory is
 * not returned as an error: lost_ is set, decoding goes on, and take() then returns false.
 */
#include "rifcat/kept_section.h"

#include <utility>

namespace rifcat {

void ContentKeeper::start() {
  held_.clear();
  expected_ = given_ = 0;
  lost_ = kept_ = false;
}

Result ContentKeeper::name(std::string_view) {
  start();
  return {};
}

Result ContentKeeper::contentBegins(uint64_t contentSize) {
  expected_ = contentSize;
  return {};
}

Result ContentKeeper::content(std::string_view piece) {
  given_ += piece.size();
  if (lost_) return {};
  // Room for all of it at the first piece, so that it is never copied as it
  // grows.
  const bool room =
      held_.size() != 0 || expected_ <= held_.capacity() ||
      (expected_ <= SIZE_MAX && held_.reserve(static_cast<size_t>(expected_)));
  if (!room || !held_.append(piece.data(), piece.size())) {
    lost_ = true;
    ByteBuffer none;
    held_.swap(none);
  }
  return {};
}

Result ContentKeeper::wholeContent(ByteBuffer& whole) {
  if (lost_ || held_.size() != 0) return content(whole.view());
  given_ += whole.size();
  // Swapping takes over the bytes without a copy and leaves the caller the empty buffer from
  // held_.
  held_.swap(whole);
  return {};
}

Result ContentKeeper::end(uint64_t contentSize) {
  // Content that was counted but not handed over has given_ 0 against, say, contentSize 5000, so
  // it is not kept; empty content, 0 against 0, is.
  kept_ = !lost_ && given_ == contentSize;
  if (!kept_) {
    ByteBuffer none;
    held_.swap(none);
  }
  return {};
}

Result ContentKeeper::failed(std::string_view) {
  start();
  return {};
}

bool ContentKeeper::take(ByteBuffer& into) {
  if (!kept_) return false;
  into.swap(held_);
  start();
  return true;
}

}  // namespace rifcat
