#include "zlib_stream.h"

#include <zlib.h>

#include "rifcat/kept_section.h"
#if RIFCAT_LIBDEFLATE_ADLER32
#include <libdeflate.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace rifcat {
namespace {

// Output handed to zlib per call. Small enough that the Adler-32 of each
// piece is computed while the piece is still in cache.
constexpr size_t kStep = size_t{256} << 10;
// First allocation of the content buffer; it then doubles.
constexpr size_t kFirstContent = size_t{1} << 20;

// A raw inflate stream (no zlib wrapper: the header is checked by
// readZlibHeader, and the full 32 KiB window applies whatever it says).
// inflateEnd runs on every way out.
class RawInflate {
 public:
  RawInflate() {
    std::memset(&zs_, 0, sizeof zs_);
    ok_ = inflateInit2(&zs_, -MAX_WBITS) == Z_OK;
  }
  ~RawInflate() {
    if (ok_) inflateEnd(&zs_);
  }
  RawInflate(const RawInflate&) = delete;
  RawInflate& operator=(const RawInflate&) = delete;
  bool ok() const { return ok_; }
  z_stream& zs() { return zs_; }

 private:
  z_stream zs_;
  bool ok_ = false;
};

// The Adler-32 of the content, piece by piece, starting from 1. zlib stays
// the inflate engine; its checksum is a plain scalar loop, so the native
// build takes libdeflate's vectorised one, which gives the same values
// several times faster.
uint32_t adler32Update(uint32_t adler, const uint8_t* p, size_t n) {
#if RIFCAT_LIBDEFLATE_ADLER32
  return libdeflate_adler32(adler, p, n);
#else
  return static_cast<uint32_t>(adler32_z(adler, p, n));
#endif
}

enum class Stop { kEnd, kDataError, kTruncated, kNoMemory, kSinkFailed };

// Runs zlib over all of `data`. `room(&p, &len)` supplies output space (false:
// no memory) and `take(p, len)` receives each piece produced (false: stop).
// On kEnd, *consumed is the offset just past the DEFLATE data.
template <typename Room, typename Take>
Stop inflateAll(z_stream& zs, const uint8_t* data, size_t n, Room room,
                Take take, size_t* consumed) {
  size_t fed = 0;
  for (;;) {
    if (zs.avail_in == 0 && fed < n) {
      const size_t k = std::min<size_t>(n - fed, UINT_MAX);
      zs.next_in = const_cast<Bytef*>(data + fed);
      zs.avail_in = static_cast<uInt>(k);
      fed += k;
    }
    uint8_t* out = nullptr;
    size_t len = 0;
    if (!room(&out, &len)) return Stop::kNoMemory;
    const auto offer = static_cast<uInt>(std::min(len, kStep));
    zs.next_out = out;
    zs.avail_out = offer;
    const int ret = inflate(&zs, Z_NO_FLUSH);
    const size_t made = offer - zs.avail_out;
    if (made != 0 && !take(out, made)) return Stop::kSinkFailed;
    switch (ret) {
      case Z_OK:
        break;
      case Z_STREAM_END:
        *consumed = fed - zs.avail_in;
        return Stop::kEnd;
      case Z_BUF_ERROR:
        // Output room was offered, so no progress means no more input.
        if (zs.avail_in == 0 && fed == n) return Stop::kTruncated;
        break;
      case Z_MEM_ERROR:
        return Stop::kNoMemory;
      default:  // Z_DATA_ERROR; Z_NEED_DICT cannot come from raw inflate
        return Stop::kDataError;
    }
  }
}

uint32_t readBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
         (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// `count` bits at bit offset `pos`, least significant bit first as DEFLATE
// packs them, or nothing if the data end first.
std::optional<unsigned> bitsAt(const uint8_t* data, size_t n, uint64_t pos,
                               unsigned count) {
  if (pos + count > uint64_t{n} * 8) return std::nullopt;
  unsigned value = 0;
  for (unsigned i = 0; i < count; ++i, ++pos) {
    value |= ((data[pos / 8] >> (pos % 8)) & 1U) << i;
  }
  return value;
}

// zlib reads a dynamic block whose code-length code has no codes at all
// (every 3-bit HCLEN length zero) as if each code length were a 0 of one
// bit, and fails later or runs out of input. Such a block is corrupt as soon
// as its first code length is read from the empty code, and no byte is
// fetched for that. So for the block that zlib failed in, starting at bit
// `blockBit`, this gives the number of bytes up to the last HCLEN length
// when the block is of that kind.
std::optional<uint64_t> emptyCodeLengthCodeEnd(const uint8_t* data, size_t n,
                                               uint64_t blockBit) {
  const auto type = bitsAt(data, n, blockBit + 1, 2);
  if (!type || *type != 2) return std::nullopt;
  const auto hlit = bitsAt(data, n, blockBit + 3, 5);
  const auto hdist = bitsAt(data, n, blockBit + 8, 5);
  const auto hclen = bitsAt(data, n, blockBit + 13, 4);
  if (!hlit || !hdist || !hclen) return std::nullopt;
  // Too many codes is caught by zlib where it should be.
  if (*hlit + 257 > 286 || *hdist + 1 > 30) return std::nullopt;
  const uint64_t lengthsAt = blockBit + 17;
  const uint64_t lengths = *hclen + 4;
  for (uint64_t i = 0; i < lengths; ++i) {
    const auto len = bitsAt(data, n, lengthsAt + 3 * i, 3);
    if (!len || *len != 0) return std::nullopt;
  }
  return (lengthsAt + 3 * lengths + 7) / 8;
}

std::string corruptAt(uint64_t offset) {
  return "flate: corrupt input before offset " + std::to_string(offset);
}

Result finish(Stop stop, const uint8_t* data, size_t n, size_t consumed,
              uint32_t adler) {
  switch (stop) {
    case Stop::kEnd:
      // The Adler-32 starts at the byte boundary after the DEFLATE data;
      // nothing after it is looked at.
      if (n - consumed < 4) return sectionError("unexpected EOF");
      if (readBigEndian32(data + consumed) != adler) {
        return sectionError("zlib: invalid checksum");
      }
      return {};
    case Stop::kDataError:
    case Stop::kTruncated:
      return sectionError(diagnoseInflateFailure(data, n));
    case Stop::kNoMemory:
    case Stop::kSinkFailed:
      break;
  }
  return sectionError("out of memory");
}

}  // namespace

Result readZlibHeader(const uint8_t* payload, size_t n, size_t* deflateStart) {
  if (n < 2) return sectionError("unexpected EOF");
  const unsigned cmf = payload[0];
  const unsigned flg = payload[1];
  // Method 8 and a multiple of 31; the window size field is not looked at:
  // the data are always inflated with the full window.
  if ((cmf & 0x0FU) != 8 || ((cmf << 8) | flg) % 31 != 0) {
    return sectionError("zlib: invalid header");
  }
  if ((flg & 0x20U) == 0) {
    *deflateStart = 2;
    return {};
  }
  // FDICT: no preset dictionary is known, so only the Adler-32 of an empty
  // one (1) can be met.
  if (n < 6) return sectionError("unexpected EOF");
  if (readBigEndian32(payload + 2) != 1) {
    return sectionError("zlib: invalid dictionary");
  }
  *deflateStart = 6;
  return {};
}

Result inflateToBuffer(const uint8_t* data, size_t n, size_t limit,
                       ByteBuffer& content, ByteBuffer& chunk,
                       uint64_t* contentSize) {
  *contentSize = 0;
  content.clear();
  RawInflate stream;
  if (!stream.ok() || !chunk.reserve(kInflateChunk)) {
    return sectionError("out of memory");
  }
  uint32_t adler = 1;
  auto room = [&](uint8_t** out, size_t* len) {
    if (content.size() < limit) {
      if (content.size() == content.capacity()) {
        const size_t cap = content.capacity();
        const size_t want =
            std::max(cap > SIZE_MAX / 2 ? SIZE_MAX : cap * 2, kFirstContent);
        if (!content.reserve(std::min(want, limit)) &&
            !content.reserve(content.size() + 1)) {
          return false;
        }
      }
      *out = content.data() + content.size();
      *len = std::min(content.capacity(), limit) - content.size();
    } else {
      *out = chunk.data();
      *len = chunk.capacity();
    }
    return true;
  };
  auto take = [&](const uint8_t* piece, size_t len) {
    if (piece != chunk.data()) content.setSize(content.size() + len);
    *contentSize += len;
    adler = adler32Update(adler, piece, len);
    return true;
  };
  size_t consumed = 0;
  const Stop stop = inflateAll(stream.zs(), data, n, room, take, &consumed);
  return finish(stop, data, n, consumed, adler);
}

Result inflateToSink(const uint8_t* data, size_t n, ByteBuffer& chunk,
                     SectionSink& sink) {
  RawInflate stream;
  if (!stream.ok() || !chunk.reserve(kInflateChunk)) {
    return sectionError("out of memory");
  }
  Result written;
  auto room = [&](uint8_t** p, size_t* len) {
    *p = chunk.data();
    *len = chunk.capacity();
    return true;
  };
  auto take = [&](const uint8_t* piece, size_t len) {
    written = sink.content({reinterpret_cast<const char*>(piece), len});
    return !written;
  };
  size_t consumed = 0;
  const Stop stop = inflateAll(stream.zs(), data, n, room, take, &consumed);
  if (written) return written;
  if (stop == Stop::kEnd) return {};
  // The stream passed the check once; failing now means memory ran out.
  return sectionError("out of memory");
}

std::string diagnoseInflateFailure(const uint8_t* data, size_t n) {
  RawInflate stream;
  if (!stream.ok()) return "out of memory";
  z_stream& zs = stream.zs();
  constexpr size_t kScratch = size_t{64} << 10;
  // Not zeroed: zlib only writes into it.
  const auto scratch = std::unique_ptr<uint8_t[]>(new uint8_t[kScratch]);
  uint64_t blockBit = 0;  // where the block being decoded starts
  int idle = 0;
  for (;;) {
    const uint64_t pos = zs.total_in;
    zs.next_in = const_cast<Bytef*>(data + pos);
    zs.avail_in = pos < n ? 1 : 0;
    zs.next_out = scratch.get();
    zs.avail_out = kScratch;
    // Z_BLOCK returns at each block boundary, where data_type holds the
    // number of bits held from the last byte and 128 flags the boundary.
    const int ret = inflate(&zs, Z_BLOCK);
    if ((zs.data_type & 128) != 0) {
      blockBit = uint64_t{zs.total_in} * 8 - (zs.data_type & 63);
    }
    const bool atEnd = zs.total_in == n;
    if (ret == Z_DATA_ERROR || (ret == Z_BUF_ERROR && atEnd)) {
      // Where zlib's checks run ahead of or behind the rule that a table
      // fails only when a symbol is read from it, this is how they are
      // mapped:
      // - an empty code-length code: zlib reads it as all zero lengths and
      //   fails later; it is reported at the last byte of its lengths (see
      //   emptyCodeLengthCodeEnd);
      // - a literal/length code without an end-of-block code, and a
      //   code-length code of a single one-bit code, are refused by zlib
      //   when the table is built. Such a block can never end, so the
      //   section fails either way, and zlib's offset is kept.
      if (const auto end = emptyCodeLengthCodeEnd(data, n, blockBit)) {
        return corruptAt(*end);
      }
      if (ret == Z_DATA_ERROR) return corruptAt(zs.total_in);
      return "unexpected EOF";
    }
    if (ret == Z_MEM_ERROR) return "out of memory";
    if (ret == Z_STREAM_END) return "unexpected EOF";  // cannot happen
    // Z_OK, or Z_BUF_ERROR after a stop at a block boundary. A run of calls
    // with no progress while input remains cannot happen; guard anyway.
    idle = ret == Z_BUF_ERROR ? idle + 1 : 0;
    if (idle > 8) return "unexpected EOF";
  }
}

}  // namespace rifcat

namespace rifcat {

bool adler32Matches(const uint8_t* content, size_t n, uint32_t wanted) {
  return adler32Update(1, content, n) == wanted;
}

struct ContentInflater::State {
  RawInflate stream;
  ByteBuffer bytes;
  const uint8_t* data = nullptr;  // the DEFLATE data and the Adler-32
  size_t size = 0;
  size_t fed = 0;
  uint32_t adler = 1;
  bool ended = false;
  Result failure;
};

ContentInflater::ContentInflater(std::string_view text) : text_(text) {}
ContentInflater::~ContentInflater() = default;

Result ContentInflater::read(char* out, size_t n, size_t* got) {
  *got = 0;
  if (!state_) {
    try {
      state_ = std::make_unique<State>();
    } catch (const std::bad_alloc&) {
      return sectionError("out of memory");
    }
    State& s = *state_;
    SectionParts parts;
    if (!s.stream.ok() || !decodeSectionText(text_, s.bytes)) {
      s.failure = sectionError("out of memory");
    } else if (Result r =
                   splitSection(s.bytes.data(), s.bytes.size(), &parts)) {
      s.failure = r;
    } else {
      s.data = parts.stream + parts.deflateStart;
      s.size = parts.streamSize - parts.deflateStart;
    }
  }
  State& s = *state_;
  if (s.failure) return s.failure;
  z_stream& zs = s.stream.zs();
  auto* at = reinterpret_cast<uint8_t*>(out);
  while (!s.ended && *got < n) {
    if (zs.avail_in == 0 && s.fed < s.size) {
      const size_t k = std::min<size_t>(s.size - s.fed, UINT_MAX);
      zs.next_in = const_cast<Bytef*>(s.data + s.fed);
      zs.avail_in = static_cast<uInt>(k);
      s.fed += k;
    }
    const auto offer = static_cast<uInt>(std::min<size_t>(n - *got, kStep));
    zs.next_out = at + *got;
    zs.avail_out = offer;
    const int ret = inflate(&zs, Z_NO_FLUSH);
    const size_t made = offer - zs.avail_out;
    s.adler = adler32Update(s.adler, at + *got, made);
    *got += made;
    if (ret == Z_STREAM_END) {
      s.ended = true;
      s.failure =
          finish(Stop::kEnd, s.data, s.size, s.fed - zs.avail_in, s.adler);
    } else if (ret == Z_MEM_ERROR) {
      s.failure = sectionError("out of memory");
    } else if (ret == Z_DATA_ERROR ||
               (ret == Z_BUF_ERROR && zs.avail_in == 0 && s.fed == s.size)) {
      s.failure = finish(Stop::kDataError, s.data, s.size, 0, 0);
    }
    if (s.failure) {
      *got = 0;
      return s.failure;
    }
  }
  return {};
}

}  // namespace rifcat

namespace rifcat {

struct PieceInflater::State {
  explicit State(size_t limit) : limit(limit) {}
  RawInflate stream;
  size_t limit;
  ByteBuffer content;
  size_t fed = 0;
  size_t end = 0;
  uint32_t adler = 1;
  bool ended = false;
  bool gaveUp = false;
};

PieceInflater::PieceInflater(size_t limit)
    : state_(std::make_unique<State>(limit)) {
  if (!state_->stream.ok()) state_->gaveUp = true;
}
PieceInflater::~PieceInflater() = default;

bool PieceInflater::gaveUp() const { return state_->gaveUp; }
bool PieceInflater::ended() const { return state_->ended; }
size_t PieceInflater::end() const { return state_->end; }
uint32_t PieceInflater::adler() const { return state_->adler; }
ByteBuffer& PieceInflater::content() { return state_->content; }

void PieceInflater::more(const uint8_t* data, size_t n) {
  State& s = *state_;
  if (s.gaveUp || s.ended) return;
  z_stream& zs = s.stream.zs();
  while (s.fed < n || zs.avail_in > 0) {
    if (zs.avail_in == 0) {
      const size_t k = std::min<size_t>(n - s.fed, UINT_MAX);
      zs.next_in = const_cast<Bytef*>(data + s.fed);
      zs.avail_in = static_cast<uInt>(k);
      s.fed += k;
    }
    ByteBuffer& c = s.content;
    if (c.size() == c.capacity()) {
      // Pieces come only for a large section: room for as much content as
      // the limit at once, as the decoder makes for a large text, so that
      // it is not copied as it grows (what is not used is never touched).
      const size_t want = c.capacity() == 0
                              ? s.limit
                              : std::min(std::max(c.capacity() > SIZE_MAX / 2
                                                      ? SIZE_MAX
                                                      : c.capacity() * 2,
                                                  kFirstContent),
                                         s.limit);
      if (want <= c.size() || !c.reserve(want)) {
        // Past the limit, or no memory: the usual way decides.
        s.gaveUp = true;
        return;
      }
    }
    uint8_t* out = c.data() + c.size();
    const auto offer =
        static_cast<uInt>(std::min(c.capacity() - c.size(), kStep));
    zs.next_out = out;
    zs.avail_out = offer;
    const int ret = inflate(&zs, Z_NO_FLUSH);
    const size_t made = offer - zs.avail_out;
    s.adler = adler32Update(s.adler, out, made);
    c.setSize(c.size() + made);
    if (ret == Z_STREAM_END) {
      s.ended = true;
      s.end = s.fed - zs.avail_in;
      zs.avail_in = 0;
      return;
    }
    if (ret == Z_BUF_ERROR && zs.avail_in == 0) break;  // wants more input
    if (ret != Z_OK && ret != Z_BUF_ERROR) {
      s.gaveUp = true;
      return;
    }
  }
  // No pointer into the data is kept: they may move before the next piece.
  zs.next_in = nullptr;
}

}  // namespace rifcat
