// Whether a content is shown as text or as a hex dump: the viewer's rule,
// for the front ends that must agree with it on which sections have a story.
#pragma once

#include <cstddef>
#include <string_view>

namespace rifcat {

// How much of the start of a content the rule looks at.
constexpr size_t kBinaryHead = size_t{64} << 10;

// True when the first kBinaryHead bytes hold a zero byte, or when more than
// a tenth of the characters they decode to as UTF-8 are U+FFFD: decoded as
// a browser's TextDecoder does (a leading byte order mark left out, each
// maximal ill-formed subsequence one U+FFFD, a sequence cut at the end one
// more, U+FFFD already in the text counted too, characters counted in
// UTF-16 code units).
bool looksBinary(std::string_view content);

}  // namespace rifcat
