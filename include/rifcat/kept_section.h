// A section kept after its run: its text decoded into bytes, the bytes
// split into its name and zlib stream, its content inflated again on
// demand as a pull stream, a sink that keeps a content whole, and the rule
// that says whether a content is shown as text or as a hex dump. Each
// gives the decoder's own messages, so a front end has none of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "rifcat/byte_buffer.h"
#include "rifcat/error.h"
#include "rifcat/section_sink.h"

namespace rifcat {

// Turns section text into bytes, three per group of four characters, into
// `out` (resized to 3 * ceil(n / 4) bytes). A partial last group is completed
// with zero digits. Returns false when the memory cannot be had.
[[nodiscard]] bool decodeSectionText(std::string_view text, ByteBuffer& out);
// The same where the text lies: the bytes overwrite the `n` characters at
// `text`, which must hold inPlaceRoom(n) bytes. Returns how many there are.
size_t decodeSectionTextInPlace(char* text, size_t n);

// How many of the decoded bytes of `n` characters of text the text means:
// a last group of two or three characters stands for one or two bytes, and
// the zero bytes that complete it are padding.
size_t meantBytes(size_t n);

// A section's decoded bytes: its name, the zero byte after it, and a zlib
// stream (two header bytes, a dictionary id when FDICT is set, the DEFLATE
// data, the Adler-32 of the content).
struct SectionParts {
  std::string_view name;
  const uint8_t* stream = nullptr;  // the zlib stream, its header first
  size_t streamSize = 0;
  size_t deflateStart = 0;  // where the DEFLATE data start in the stream
};

// Splits `size` decoded bytes and checks the zlib header as the decoder
// does. kSection errors: "missing zero byte after section name", "unexpected
// EOF", "zlib: invalid header", "zlib: invalid dictionary".
Result splitSection(const uint8_t* bytes, size_t size, SectionParts* parts);

// Whether the Adler-32 of `n` bytes of content is `wanted`.
bool adler32Matches(const uint8_t* content, size_t n, uint32_t wanted);

// The content of a section that was kept as its text, inflated again piece
// by piece as it is asked for, in memory that does not grow with the
// content. The text must stay where it is while the inflater reads it.
class ContentInflater {
 public:
  explicit ContentInflater(std::string_view text);
  ~ContentInflater();
  ContentInflater(const ContentInflater&) = delete;
  ContentInflater& operator=(const ContentInflater&) = delete;

  // Up to `n` bytes of the content into `out`, *got of them; *got is 0
  // only once the content has ended (its Adler-32 checked). A kSection
  // error carries the decoder's message, and every later call gives it
  // again.
  Result read(char* out, size_t n, size_t* got);

 private:
  struct State;
  std::string_view text_;
  std::unique_ptr<State> state_;
};

// Keeps the content of the section being decoded: a content the decoder
// inflated whole is taken over without a copy, one that comes in pieces is
// gathered, and it stands only when all of it came (kept()). Memory that
// cannot be had loses the content rather than failing the run; lost()
// tells. Each name() or failed() starts a new section.
class ContentKeeper final : public SectionSink {
 public:
  Result name(std::string_view name) override;
  Result contentBegins(uint64_t contentSize) override;
  Result content(std::string_view piece) override;
  Result wholeContent(ByteBuffer& whole) override;
  Result end(uint64_t contentSize) override;
  Result failed(std::string_view message) override;

  // The section ended, and its whole content is held.
  bool kept() const { return kept_; }
  // Memory ran out while gathering the section's content.
  bool lost() const { return lost_; }
  // Moves the kept content into `into`; false, leaving it alone, when
  // nothing is kept. The keeper then starts anew.
  bool take(ByteBuffer& into);

 private:
  void start();
  ByteBuffer held_;
  uint64_t expected_ = 0;
  uint64_t given_ = 0;
  bool lost_ = false;
  bool kept_ = false;
};

// How much of the start of a content the text-or-binary rule looks at.
constexpr size_t kBinaryHead = size_t{64} << 10;

// True when the first kBinaryHead bytes hold a zero byte, or when more than
// a tenth of the characters they decode to as UTF-8 are U+FFFD: decoded as
// a browser's TextDecoder does (a leading byte order mark left out, each
// maximal ill-formed subsequence one U+FFFD, a sequence cut at the end one
// more, U+FFFD already in the text counted too, characters counted in
// UTF-16 code units). Such a content is shown as a hex dump, and has no
// story.
bool looksBinary(std::string_view content);

// `text` with every byte that is not UTF-8 read as U+FFFD, each maximal
// ill-formed subsequence one, as a browser's TextDecoder reads it.
std::string validUtf8(std::string_view text);

}  // namespace rifcat
