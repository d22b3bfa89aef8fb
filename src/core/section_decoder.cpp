#include "section_decoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "zlib_stream.h"

namespace rifcat {
namespace {

// Section text uses the base64 alphabet with "=" as a 65th character, and
// the digits run the other way round from base64: the first character of a
// group of four gives the lowest six bits of a 24-bit value, whose lowest
// byte comes first. "=" is position 64, so digit 0 (it is no padding). A
// byte outside the alphabet is digit -1, all bits set, which ORs ones into
// its own six bits and every bit above them.
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

// shifted[k][c] is the digit of byte c already moved to position k of a
// group, so a group's value is four lookups ORed together.
struct DigitTables {
  std::array<std::array<uint32_t, 256>, 4> shifted;
};

constexpr DigitTables makeDigitTables() {
  DigitTables t{};
  for (size_t k = 0; k < 4; ++k) {
    for (size_t c = 0; c < 256; ++c) t.shifted[k][c] = ~uint32_t{0} << (6 * k);
  }
  for (size_t i = 0; i < kAlphabet.size(); ++i) {
    const auto c = static_cast<unsigned char>(kAlphabet[i]);
    for (size_t k = 0; k < 4; ++k) {
      t.shifted[k][c] = static_cast<uint32_t>(i % 64) << (6 * k);
    }
  }
  return t;
}

constexpr DigitTables kDigits = makeDigitTables();

inline uint32_t groupValue(const unsigned char* g) {
  return kDigits.shifted[0][g[0]] | kDigits.shifted[1][g[1]] |
         kDigits.shifted[2][g[2]] | kDigits.shifted[3][g[3]];
}

}  // namespace

namespace {

// Decodes the `n` characters at `in` into 3 * ceil(n / 4) bytes at `dst`,
// writing one byte past them. `dst` may be `in` itself: each group is read
// before the three bytes that replace it are written, and those end before
// the next group starts.
void decodeGroups(const unsigned char* in, size_t n, uint8_t* dst) {
  const size_t whole = n / 4;
  for (size_t i = 0; i < whole; ++i, in += 4, dst += 3) {
    const uint32_t v = groupValue(in);
    const std::array<uint8_t, 4> bytes = {static_cast<uint8_t>(v),
                                          static_cast<uint8_t>(v >> 8),
                                          static_cast<uint8_t>(v >> 16), 0};
    std::memcpy(dst, bytes.data(), 4);
  }
  if (const size_t rest = n % 4; rest != 0) {
    std::array<unsigned char, 4> last = {'=', '=', '=', '='};
    std::memcpy(last.data(), in, rest);
    const uint32_t v = groupValue(last.data());
    dst[0] = static_cast<uint8_t>(v);
    dst[1] = static_cast<uint8_t>(v >> 8);
    dst[2] = static_cast<uint8_t>(v >> 16);
  }
}

size_t groupsOf(size_t n) { return n / 4 + (n % 4 != 0 ? 1 : 0); }

}  // namespace

bool decodeSectionText(std::string_view text, ByteBuffer& out) {
  const size_t groups = groupsOf(text.size());
  out.clear();
  // One spare byte: every group is stored as four bytes, the fourth of which
  // the next group overwrites.
  if (groups > (SIZE_MAX - 1) / 3 || !out.reserve(groups * 3 + 1)) {
    return false;
  }
  decodeGroups(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
               out.data());
  out.setSize(groups * 3);
  return true;
}

size_t decodeSectionTextInPlace(char* text, size_t n) {
  decodeGroups(reinterpret_cast<const unsigned char*>(text), n,
               reinterpret_cast<uint8_t*>(text));
  return groupsOf(n) * 3;
}

void DecodeScratch::prepare(size_t n, const DecodeOptions& options) {
  (void)chunk.reserve(kInflateChunk);
  const size_t likely =
      std::min<size_t>(n / 4 * 3 * 8, options.streamThreshold);
  if (content.capacity() < likely) (void)content.reserve(likely);
}

size_t inPlaceRoom(size_t n) { return std::max(n, groupsOf(n) * 3 + 1); }

size_t meantBytes(size_t n) { return n / 4 * 3 + n % 4 * 3 / 4; }

Result splitSection(const uint8_t* bytes, size_t size, SectionParts* parts) {
  const auto* zero = static_cast<const uint8_t*>(std::memchr(bytes, 0, size));
  if (zero == nullptr) {
    return sectionError("missing zero byte after section name");
  }
  const auto split = static_cast<size_t>(zero - bytes);
  parts->name = std::string_view(reinterpret_cast<const char*>(bytes), split);
  parts->stream = zero + 1;
  parts->streamSize = size - split - 1;
  return readZlibHeader(parts->stream, parts->streamSize, &parts->deflateStart);
}

namespace {

// The section's decoded bytes: name, zero byte, zlib stream.
Result decodeBytes(const uint8_t* bytes, size_t size, SectionSink& sink,
                   DecodeScratch& scratch, const DecodeOptions& options) {
  SectionParts parts;
  if (Result r = splitSection(bytes, size, &parts)) return r;
  if (Result r = sink.name(parts.name)) return r;

  const uint8_t* data = parts.stream + parts.deflateStart;
  const size_t dataSize = parts.streamSize - parts.deflateStart;
  uint64_t contentSize = 0;
  if (Result r =
          inflateToBuffer(data, dataSize, options.streamThreshold,
                          scratch.content, scratch.chunk, &contentSize)) {
    return r;
  }
  // Content past checkOnlyAbove is only checked and counted.
  if (contentSize <= options.checkOnlyAbove) {
    if (Result r = sink.contentBegins(contentSize)) return r;
    Result r = contentSize > options.streamThreshold
                   ? inflateToSink(data, dataSize, scratch.chunk, sink)
                   : sink.wholeContent(scratch.content);
    if (r) return r;
  }
  return sink.end(contentSize);
}

Result decodeSection(std::string_view section, SectionSink& sink,
                     DecodeScratch& scratch, const DecodeOptions& options) {
  if (section.empty()) return sectionError("Empty section data");
  if (!decodeSectionText(section, scratch.decoded)) {
    return sectionError("out of memory");
  }
  return decodeBytes(scratch.decoded.data(), scratch.decoded.size(), sink,
                     scratch, options);
}

// A kSection error goes to the sink as failed(); the sink's own come back.
Result reportFailure(Result r, SectionSink& sink) {
  if (!r || r->kind != Error::Kind::kSection) return r;
  return sink.failed(r->message);
}

}  // namespace

Result mikrotikDecode(std::string_view section, SectionSink& sink,
                      DecodeScratch& scratch, const DecodeOptions& options) {
  // The big buffers report a failed allocation themselves; this catches the
  // small ones (zlib's state, messages) so that nothing escapes the decoder.
  try {
    return decodeSection(section, sink, scratch, options);
  } catch (const std::bad_alloc&) {
    return sectionError("out of memory");
  }
}

Result decodeAndReport(std::string_view section, SectionSink& sink,
                       DecodeScratch& scratch, const DecodeOptions& options) {
  return reportFailure(mikrotikDecode(section, sink, scratch, options), sink);
}

namespace {

uint32_t readBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
         (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

struct SectionStream::State {
  explicit State(size_t limit) : inflater(limit) {}
  ByteBuffer bytes;    // decoded so far
  char carry[4] = {};  // characters of a group not yet whole
  size_t carried = 0;
  uint64_t characters = 0;
  size_t scanned = 0;    // bytes looked through for the name's zero byte
  size_t dataStart = 0;  // where the DEFLATE data start, once known
  bool streaming = false;
  bool gaveUp = false;
  PieceInflater inflater;
};

SectionStream::SectionStream() = default;
SectionStream::~SectionStream() = default;

void SectionStream::drop() {
  state_.reset();
  open_ = false;
}

// Decodes `n` more characters (all of them, the last group completed with
// zero digits, when `last`) onto the bytes held.
bool SectionStream::decodeMore(const char* text, size_t n, bool last) {
  State& s = *state_;
  s.characters += n;
  const size_t total = s.carried + n;
  const size_t groups = last ? groupsOf(total) : total / 4;
  const size_t room = s.bytes.size() + groups * 3 + 1;
  // Room grows by doubling, so that the bytes are copied a few times at most
  // however many pieces come.
  if (groups > (SIZE_MAX - 1) / 3) return false;
  if (room > s.bytes.capacity() &&
      !s.bytes.reserve(std::max(room, s.bytes.capacity() / 2 * 3)) &&
      !s.bytes.reserve(room))
    return false;
  uint8_t* out = s.bytes.data() + s.bytes.size();
  size_t used = 0;  // of `text`
  if (s.carried > 0 && (total >= 4 || last)) {
    const size_t take = std::min(4 - s.carried, n);
    std::memcpy(s.carry + s.carried, text, take);
    used = take;
    decodeGroups(reinterpret_cast<const unsigned char*>(s.carry),
                 s.carried + take, out);
    out += 3;
    s.carried = 0;
  }
  const size_t rest = n - used;
  const size_t whole = last ? rest : rest / 4 * 4;
  if (s.carried == 0 && whole > 0) {
    decodeGroups(reinterpret_cast<const unsigned char*>(text + used), whole,
                 out);
    out += groupsOf(whole) * 3;
    used += whole;
  }
  std::memcpy(s.carry + s.carried, text + used, n - used);
  s.carried += n - used;
  s.bytes.setSize(static_cast<size_t>(out - s.bytes.data()));
  return true;
}

// Finds the name and the zlib header, then inflates what has come.
void SectionStream::inflateMore() {
  State& s = *state_;
  if (s.gaveUp) return;
  const uint8_t* bytes = s.bytes.data();
  const size_t size = s.bytes.size();
  if (!s.streaming) {
    const auto* zero = static_cast<const uint8_t*>(
        std::memchr(bytes + s.scanned, 0, size - s.scanned));
    if (zero == nullptr) {
      s.scanned = size;
      return;
    }
    s.scanned = static_cast<size_t>(zero - bytes);
    const size_t payload = s.scanned + 1;
    // The header and, when FDICT is set, the dictionary id.
    if (size < payload + 2 ||
        ((bytes[payload + 1] & 0x20U) != 0 && size < payload + 6))
      return;
    size_t deflateStart = 0;
    if (readZlibHeader(bytes + payload, size - payload, &deflateStart)) {
      s.gaveUp = true;  // the usual way gives the message
      return;
    }
    s.dataStart = payload + deflateStart;
    s.streaming = true;
  }
  s.inflater.more(bytes + s.dataStart, size - s.dataStart);
  if (s.inflater.gaveUp()) s.gaveUp = true;
}

bool SectionStream::add(const char* text, size_t n,
                        const DecodeOptions& options) {
  try {
    if (!state_) state_ = std::make_unique<State>(options.streamThreshold);
    open_ = true;
    if (!decodeMore(text, n, false)) return false;
    inflateMore();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

Result SectionStream::finish(const char* text, size_t n, SectionSink& sink,
                             DecodeScratch& scratch,
                             const DecodeOptions& options) {
  struct Done {
    SectionStream& stream;
    ~Done() { stream.drop(); }
  } done{*this};
  streamed_ = false;
  Result r;
  try {
    if (!state_) state_ = std::make_unique<State>(options.streamThreshold);
    State& s = *state_;
    if (s.characters + n == 0) {
      return reportFailure(sectionError("Empty section data"), sink);
    }
    if (!decodeMore(text, n, true)) {
      return reportFailure(sectionError("out of memory"), sink);
    }
    inflateMore();
    PieceInflater& inflater = s.inflater;
    const size_t dataSize = s.bytes.size() - s.dataStart;
    const uint8_t* data = s.bytes.data() + s.dataStart;
    ByteBuffer& content = inflater.content();
    // The content inflated as it came stands when it is what the usual way
    // would hand over whole: the stream ended within the threshold and its
    // Adler-32 follows it. Anything else is decided the usual way.
    if (s.streaming && !s.gaveUp && inflater.ended() &&
        dataSize - inflater.end() >= 4 &&
        readBigEndian32(data + inflater.end()) == inflater.adler() &&
        content.size() <= options.checkOnlyAbove &&
        content.size() <= options.streamThreshold) {
      const size_t split = s.scanned;
      const std::string_view name(reinterpret_cast<const char*>(s.bytes.data()),
                                  split);
      const uint64_t size = content.size();
      streamed_ = true;
      if ((r = sink.name(name))) return r;
      if ((r = sink.contentBegins(size))) return r;
      if ((r = sink.wholeContent(content))) return r;
      return sink.end(size);
    }
    // The content gathered goes back before the usual way makes its own.
    ByteBuffer none;
    content.swap(none);
    r = decodeBytes(s.bytes.data(), s.bytes.size(), sink, scratch, options);
  } catch (const std::bad_alloc&) {
    r = sectionError("out of memory");
  }
  return reportFailure(r, sink);
}

Result decodeAndReportInPlace(char* text, size_t n, SectionSink& sink,
                              DecodeScratch& scratch,
                              const DecodeOptions& options) {
  if (n == 0) return reportFailure(sectionError("Empty section data"), sink);
  Result r;
  try {
    const size_t decoded = decodeSectionTextInPlace(text, n);
    r = decodeBytes(reinterpret_cast<uint8_t*>(text), decoded, sink, scratch,
                    options);
  } catch (const std::bad_alloc&) {
    r = sectionError("out of memory");
  }
  return reportFailure(r, sink);
}

}  // namespace rifcat
