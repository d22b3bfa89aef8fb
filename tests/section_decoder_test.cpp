/*
 * Checks how a section's text becomes a name and its content: characters are turned into bytes,
 * the bytes split at the first zero byte, and the rest read as a zlib stream. The tables build
 * their text with the helpers of section_encoder.h and compare decoded bytes, the printed report
 * or the event log of RecordingSink. decodeText and runDecode repeat each decoding in place, so
 * the cases that go through them cover both ways. The later tests vary the threshold, the cut of
 * the pieces and the reuse of a scratch, which must not change the result. An empty Result means
 * success, hence EXPECT_FALSE around many calls.
 */
#include "section_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "rifcat/cli/report_printer.h"
#include "section_encoder.h"

namespace rifcat {
namespace {

// Takes ints so that a case can list 0xFF directly; a braced list of char would refuse constants
// above 127 where char is signed. The string grows a character at a time, so zero bytes are kept
// instead of ending it.
std::string bytesOf(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// The bytes of `text`, decoded into a buffer of their own; decoded where
// the text lies, they must be the same.
std::string decodeText(std::string_view text) {
  ByteBuffer out;
  EXPECT_TRUE(decodeSectionText(text, out));
  std::string room(text);
  // In-place decoding works in a buffer of inPlaceRoom(size) bytes, so the string is grown before
  // its pointer is taken; growing it later could move it. The text's own length is passed
  // separately, because the buffer's size no longer tells it.
  room.resize(inPlaceRoom(text.size()));
  const size_t n = decodeSectionTextInPlace(room.data(), text.size());
  // Only the first n bytes are the result. What the buffer holds past them is left over from the
  // text or the growth and is not compared.
  EXPECT_EQ(room.substr(0, n), out.view()) << text;
  return std::string(out.view());
}

// `bytes` is whatever the text should give: decoded bytes in one table, a printed report in
// another. `text` is measured up to its first zero byte, so a text that contains one has to be
// passed with an explicit length outside the table.
struct TextCase {
  const char* text;
  std::string bytes;
};

// Each character gives six bits, the first one the lowest, and the 24 bits of a group are stored
// low byte first. "ABAA" is 1 << 6 = 0x40 and gives 40 00 00; "AABA" is 1 << 12 = 0x1000 and gives
// 00 10 00. A '=' is a zero digit wherever it stands, so "====" still yields three bytes instead
// of shortening the output.
TEST(DecodeSectionText, GroupsGiveTheirBytesLowestFirst) {
  // "//8" shows a partial group: 63 + (63 << 6) + (60 << 12) = 0x3CFFF, stored as FF CF 03, so
  // three characters still give three bytes. The literal with \x80 is split in two because a hex
  // escape swallows every hex digit after it, and the A that follows would become part of it.
  const std::vector<TextCase> cases = {
      {"BAAA", bytesOf({0x01, 0x00, 0x00})},
      {"ABAA", bytesOf({0x40, 0x00, 0x00})},
      {"AABA", bytesOf({0x00, 0x10, 0x00})},
      {"AAAB", bytesOf({0x00, 0x00, 0x04})},
      {"////", bytesOf({0xFF, 0xFF, 0xFF})},
      {"AAAA", bytesOf({0x00, 0x00, 0x00})},
      {"====", bytesOf({0x00, 0x00, 0x00})},
      {"+A=A", bytesOf({0x3E, 0x00, 0x00})},
      // A byte outside the alphabet sets every bit from its own field up.
      {"-AAA", bytesOf({0xFF, 0xFF, 0xFF})},
      {"A-AA", bytesOf({0xC0, 0xFF, 0xFF})},
      {"AA-A", bytesOf({0x00, 0xF0, 0xFF})},
      {"AAA-", bytesOf({0x00, 0x00, 0xFC})},
      {"AA\x80"
       "A",
       bytesOf({0x00, 0xF0, 0xFF})},
      {"AA A", bytesOf({0x00, 0xF0, 0xFF})},
      {"hJ2YAgHnLxkSGAgANFwJ",
       bytesOf({0x61, 0x62, 0x63, 0x00, 0x78, 0x9C, 0x4B, 0x4C, 0x4A, 0x06,
                0x00, 0x02, 0x4D, 0x01, 0x27})},
      // A partial last group is completed with zero digits.
      {"B", bytesOf({0x01, 0x00, 0x00})},
      {"BB", bytesOf({0x41, 0x00, 0x00})},
      {"//8", bytesOf({0xFF, 0xCF, 0x03})},
      {"AAAA-", bytesOf({0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF})},
      {"", ""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(decodeText(std::string_view(c.text)), c.bytes) << c.text;
  }
  // The zero byte is outside the alphabet like any other.
  EXPECT_EQ(decodeText(std::string_view("A\0AA", 4)),
            bytesOf({0xC0, 0xFF, 0xFF}));
}

TEST(DecodeSectionText, UndoesTheEncoderForEveryByteValue) {
  std::string bytes;
  // 7 is odd, so i * 7 % 256 runs through all 256 values before it repeats. Over three rounds each
  // value also falls on each of the three places in a group, because 256 leaves 1 when divided by
  // 3. The 768 bytes are whole groups, so no padding is added that the comparison would trip over.
  for (int i = 0; i < 3 * 256; ++i) bytes += static_cast<char>(i * 7 % 256);
  EXPECT_EQ(decodeText(encodeSectionText(bytes)), bytes);
}

// The report of `text` decoded by decodeAndReport, or in place when
// `inPlace`.
std::string report(std::string_view text, size_t threshold, bool inPlace) {
  std::string printed;
  OutputWriter out(&printed);
  ReportPrinter printer(out);
  DecodeScratch scratch;
  std::string copy(text);
  // The room after the text is filled with a byte outside the alphabet, not with zeros, so an
  // in-place decoder that took those bytes for text would give a different report.
  copy.resize(inPlaceRoom(text.size()), '\xAA');
  const Result r = inPlace
                       ? decodeAndReportInPlace(copy.data(), text.size(),
                                                printer, scratch, {threshold})
                       : decodeAndReport(text, printer, scratch, {threshold});
  // Holds for damaged texts too: decodeAndReport passes a section's error on to the printer as
  // part of the report and does not return it, so the two ways can be compared on failing input as
  // well.
  EXPECT_FALSE(r);
  // The writer may still hold output back, so it is flushed before `printed` is read.
  EXPECT_FALSE(out.flush());
  return printed;
}

// Runs mikrotikDecode on `text` and returns what it printed, followed by
// the line the framing loop would print for an error. The text decoded in
// place must give the same report.
std::string runDecode(std::string_view text,
                      size_t threshold = kStreamThreshold) {
  std::string printed;
  OutputWriter out(&printed);
  ReportPrinter printer(out);
  DecodeScratch scratch;
  const Result r = mikrotikDecode(text, printer, scratch, {threshold});
  // The flush has to come before the ERROR line is appended: that line goes straight into
  // `printed`, past the writer, and would otherwise land ahead of text the writer still held.
  EXPECT_FALSE(out.flush());
  if (r) {
    // mikrotikDecode returns a section's error to its caller instead of printing it. The kind
    // marks the error as one of the section itself, which is what the cases here provoke.
    EXPECT_EQ(r->kind, Error::Kind::kSection);
    printed += "ERROR " + r->message + "\n";
  }
  EXPECT_EQ(report(text, threshold, true), report(text, threshold, false))
      << "decoded in place";
  return printed;
}

// The payload is taken as raw bytes, not compressed here, so that a case can pass a stream that is
// cut or altered.
std::string runPayload(std::string_view name, std::string_view payload) {
  return runDecode(encodeSectionText(sectionBytes(name, payload)));
}

const std::string kAbcDeflate = bytesOf({0x4B, 0x4C, 0x4A, 0x06, 0x00});
// The Adler-32 of "abc", high byte first. The low half is 1 + 97 + 98 + 99 = 295 = 0x0127, the
// high half the sum of the running totals, 98 + 196 + 295 = 589 = 0x024D.
const std::string kAbcAdler = bytesOf({0x02, 0x4D, 0x01, 0x27});
// Built from the two constants above, so it must stay below them: within one source file such
// objects are initialized in the order they are defined.
const std::string kAbcStream = bytesOf({0x78, 0x9C}) + kAbcDeflate + kAbcAdler;

struct PayloadCase {
  const char* what;
  std::string name;
  std::string payload;
  std::string printed;
};

// The expected outputs fix when the section line appears. An error in the zlib header comes before
// it, so only the ERROR line is printed; an error in the data or the checksum comes after it. In
// neither case is any content printed, not even with the altered Adler-32, where the data itself
// inflates in full.
TEST(MikrotikDecode, PayloadCases) {
  const std::string abcReport = "== SECTION abc\nabc\n\n";
  std::string badAdler = kAbcStream;
  badAdler.back() ^= 1;
  // The two header bytes, read as one number, must be a multiple of 31: 0x789C is 31 * 996, and
  // 0x789D leaves 1. The bit 0x20 in the second byte announces a four-byte dictionary id. An id is
  // the dictionary's Adler-32, and that of no bytes is 1, so id 1 fits an empty dictionary and
  // decodes, while id 2 is refused.
  const std::vector<PayloadCase> cases = {
      {"good stream", "abc", kAbcStream, abcReport},
      {"extra bytes after the stream", "abc", kAbcStream + "\x01\x02garbage",
       abcReport},
      {"window field above 7", "abc",
       bytesOf({0xF8, 0x00}) + kAbcDeflate + kAbcAdler, abcReport},
      {"FDICT with id 1", "abc",
       bytesOf({0x78, 0x20, 0, 0, 0, 1}) + kAbcDeflate + kAbcAdler, abcReport},
      {"FDICT with id 2", "abc",
       bytesOf({0x78, 0x20, 0, 0, 0, 2}) + kAbcDeflate + kAbcAdler,
       "ERROR zlib: invalid dictionary\n"},
      {"FDICT cut short", "abc", bytesOf({0x78, 0x20, 0, 0}),
       "ERROR unexpected EOF\n"},
      {"method other than 8", "abc", bytesOf({0x77, 0x9C}) + kAbcDeflate,
       "ERROR zlib: invalid header\n"},
      {"not a multiple of 31", "abc", bytesOf({0x78, 0x9D}) + kAbcDeflate,
       "ERROR zlib: invalid header\n"},
      {"one byte after the zero", "a", bytesOf({0x78}),
       "ERROR unexpected EOF\n"},
      {"header alone", "abc", bytesOf({0x78, 0x9C}),
       "== SECTION abc\nERROR unexpected EOF\n"},
      {"reserved block type", "abc", bytesOf({0x78, 0x9C, 0x07}),
       "== SECTION abc\nERROR flate: corrupt input before offset 1\n"},
      {"altered Adler-32", "abc", badAdler,
       "== SECTION abc\nERROR zlib: invalid checksum\n"},
      {"cut inside the DEFLATE data", "abc",
       bytesOf({0x78, 0x9C}) + kAbcDeflate.substr(0, 3),
       "== SECTION abc\nERROR unexpected EOF\n"},
      {"cut inside the Adler-32", "abcde",
       bytesOf({0x78, 0x9C}) + kAbcDeflate + kAbcAdler.substr(0, 2),
       "== SECTION abcde\nERROR unexpected EOF\n"},
      {"empty name", "", kAbcStream, "== SECTION \nabc\n\n"},
      {"name of any bytes but zero", "\x01\xff\r\n =", kAbcStream,
       "== SECTION \x01\xff\r\n =\nabc\n\n"},
      {"content with zero bytes and a line feed", "bin",
       zlibCompress(std::string("a\0b\n\0", 5)),
       "== SECTION bin\n" + std::string("a\0b\n\0", 5) + "\n\n"},
      {"empty content", "none", zlibCompress(""), "== SECTION none\n\n\n"},
  };
  // For example "abcde", the zero byte and the nine payload bytes of the cut Adler-32 make 15
  // bytes, five whole groups. Were it one byte shorter, a padding zero would stand where the
  // checksum goes on.
  for (const PayloadCase& c : cases) {
    // The encoder pads the bytes to a whole group with zero bytes, so the
    // cases that hinge on where the payload ends have names that make the
    // length a multiple of three.
    EXPECT_EQ(runPayload(c.name, c.payload), c.printed) << c.what;
  }
}

TEST(MikrotikDecode, TextCases) {
  // Here `bytes` holds the printed report. "YWJ=" decodes to 98 95 00: the zero digit of the '='
  // makes the last byte zero, which then ends the name and leaves nothing for the payload.
  const std::vector<TextCase> cases = {
      {"hJ2YAgHnLxkSGAgANFwJ", "== SECTION abc\nabc\n\n"},
      // Three zero bytes: an empty name and the payload 00 00.
      {"AAAA", "ERROR zlib: invalid header\n"},
      // The only zero byte is the last: an empty payload.
      {"YWJ=", "ERROR unexpected EOF\n"},
      {"////", "ERROR missing zero byte after section name\n"},
      {"", "ERROR Empty section data\n"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(runDecode(c.text), c.bytes) << c.text;
  }
}

std::string textLike(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"interface",
                                       "ether1",
                                       "bridge",
                                       "add",
                                       "address=10.0.0.1/24",
                                       "disabled=no",
                                       "comment=\"uplink\"",
                                       "dhcp",
                                       "firewall",
                                       "filter",
                                       "chain=input",
                                       "action=accept",
                                       "\n",
                                       "\n/ip route ",
                                       "12:04:55"};
  // The standard fixes the output of mt19937 for a given seed, and taking it modulo the word count
  // avoids the distributions, whose results differ between libraries. The same size and seed
  // therefore give the same text everywhere.
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < size) {
    s += kWords[rng() % std::size(kWords)];
    s += ' ';
  }
  // The loop stops after the word that reaches the size, so the surplus is cut off here, possibly
  // in the middle of a word.
  s.resize(size);
  return s;
}

std::string randomBytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(MikrotikDecode, RoundTripsZlibsOwnStreams) {
  // The sizes sit around limits of the format: 32768 is the largest DEFLATE window, and 65537 is
  // more than the 65535 bytes one stored block can hold. With 16 streams for each of 16 contents
  // the test decodes 256 streams.
  const std::vector<size_t> sizes = {0, 1, 2, 3, 100, 32768, 65537, 3 << 20};
  const int levels[] = {0, 1, 6, 9};
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE,
                            Z_FILTERED};
  uint32_t seed = 1;
  for (size_t size : sizes) {
    for (bool random : {false, true}) {
      const std::string content =
          random ? randomBytes(size, seed) : textLike(size, seed);
      ++seed;
      for (int level : levels) {
        for (int strategy : strategies) {
          // Level 0 only stores the data, whatever the strategy, so one strategy is enough for it.
          if (level == 0 && strategy != Z_DEFAULT_STRATEGY) continue;
          const std::string text = encodeSectionText(
              sectionBytes("s", zlibCompress(content, level, strategy)));
          const std::string printed = runDecode(text);
          // An assertion, not an expectation: it ends the test at the first mismatch, where going
          // on could print megabytes for each further stream.
          ASSERT_EQ(printed, "== SECTION s\n" + content + "\n\n")
              << "size " << size << " random " << random << " level " << level
              << " strategy " << strategy;
        }
      }
    }
  }
}

// Content longer than the threshold is checked first and printed in a
// second pass; nothing of that may show in the output.
TEST(MikrotikDecode, StreamingPathPrintsExactlyWhatTheBufferedPathDoes) {
  constexpr size_t kThreshold = 4096;
  // 20497 bytes, five times the small threshold and a bit more, so with that threshold the content
  // cannot be held whole.
  const std::string big = textLike(5 * kThreshold + 17, 7);
  const std::string good = zlibCompress(big, 6);
  std::string badAdler = good;
  badAdler.back() ^= 0x10;
  std::string corruptEarly = good;
  // Bytes 0 and 1 are the zlib header, so this alters the second byte of the DEFLATE data and
  // leaves the header valid.
  corruptEarly[3] ^= 0xFF;
  std::string corruptLate = good;
  corruptLate[good.size() * 3 / 4] ^= 0x55;
  const std::string exact = zlibCompress(textLike(kThreshold, 8), 6);
  const std::string justOver = zlibCompress(textLike(kThreshold + 1, 9), 6);
  const std::vector<std::pair<const char*, std::string>> streams = {
      {"good", good},
      {"bad Adler-32", badAdler},
      {"truncated", good.substr(0, good.size() / 2)},
      {"truncated in the Adler-32", good.substr(0, good.size() - 2)},
      {"corrupt before the threshold", corruptEarly},
      {"corrupt after the threshold", corruptLate},
      {"exactly the threshold", exact},
      {"one byte over", justOver},
      {"stored blocks", zlibCompress(big, 0)},
  };
  for (const auto& [what, stream] : streams) {
    const std::string text = encodeSectionText(sectionBytes("big", stream));
    const std::string buffered = runDecode(text, kStreamThreshold);
    const std::string streamed = runDecode(text, kThreshold);
    EXPECT_EQ(streamed, buffered) << what;
  }
  // The loop only compares the two paths with each other and would pass if both were wrong in the
  // same way, so the good stream is also held against its known content.
  EXPECT_EQ(runDecode(encodeSectionText(sectionBytes("big", good)), kThreshold),
            "== SECTION big\n" + big + "\n\n");
}

// Writes the events it gets as words: "name:N", "content", "end" and
// "failed:M", and keeps the content.
class RecordingSink final : public SectionSink {
 public:
  Result name(std::string_view name) override {
    log += "name:" + std::string(name) + " ";
    return {};
  }
  Result content(std::string_view piece) override {
    // Pieces that follow each other are logged as one word, so the log does not depend on how the
    // content was cut and can be compared between runs.
    if (!log.ends_with("content ")) log += "content ";
    content_ += piece;
    largestPiece = std::max(largestPiece, piece.size());
    return {};
  }
  Result end(uint64_t contentSize) override {
    log += "end:" + std::to_string(contentSize);
    return {};
  }
  Result failed(std::string_view message) override {
    log += "failed:" + std::string(message);
    return {};
  }
  std::string log;
  std::string content_;
  size_t largestPiece = 0;
};

struct EventCase {
  const char* what;
  std::string stream;
  size_t threshold;
  std::string log;
  // No content size is above the default, so a case that leaves it out never runs in check-only
  // mode.
  uint64_t checkOnlyAbove = UINT64_MAX;
};

TEST(MikrotikDecode, EventsComeInOrderAndContentOnlyOnceChecked) {
  const std::string big = textLike(size_t{3} << 20, 7);
  const std::string bigStream = zlibCompress(big);
  std::string bigBadAdler = bigStream;
  bigBadAdler.back() ^= 1;
  std::string badAdler = kAbcStream;
  badAdler.back() ^= 1;
  // The content is 3 << 20 = 3145728 bytes. A limit of 1 << 20 is below that, so the content is
  // counted for the end event but not handed out; a limit equal to the size still hands it out, as
  // only sizes above the limit are held back.
  const std::vector<EventCase> cases = {
      {"held", kAbcStream, kStreamThreshold, "name:abc content end:3"},
      {"held, bad checksum", badAdler, kStreamThreshold,
       "name:abc failed:zlib: invalid checksum"},
      {"streamed", bigStream, 4096, "name:abc content end:3145728"},
      {"checked only: counted, not handed out", bigStream, 4096,
       "name:abc end:3145728", 1 << 20},
      {"checked only, bad checksum", bigBadAdler, 4096,
       "name:abc failed:zlib: invalid checksum", 1 << 20},
      {"at the check-only limit: still handed out", bigStream, 4096,
       "name:abc content end:3145728", 3 << 20},
      {"streamed, bad checksum", bigBadAdler, 4096,
       "name:abc failed:zlib: invalid checksum"},
      {"bad header: no name", bytesOf({0x77, 0x9C}), kStreamThreshold,
       "failed:zlib: invalid header"},
  };
  for (const EventCase& c : cases) {
    RecordingSink sink;
    DecodeScratch scratch;
    const std::string text = encodeSectionText(sectionBytes("abc", c.stream));
    if (Result r = mikrotikDecode(text, sink, scratch,
                                  {c.threshold, c.checkOnlyAbove})) {
      ASSERT_EQ(r->kind, Error::Kind::kSection) << c.what;
      // mikrotikDecode returns the error without telling the sink, so the test adds the failed
      // event itself to get one log for both outcomes.
      sink.failed(r->message);
    }
    EXPECT_EQ(sink.log, c.log) << c.what;
    if (c.stream == bigStream && c.log.find("content") != std::string::npos) {
      EXPECT_EQ(sink.content_, big) << c.what;
      // Streamed content comes in pieces, never whole.
      EXPECT_LE(sink.largestPiece, size_t{256} << 10) << c.what;
    }
  }
}

// A section's text handed over a piece at a time gives the events and the
// content that the whole text gives, for every way the section can end and
// wherever the pieces are cut: within a group, within the name, the
// header, the DEFLATE data or the Adler-32.
TEST(SectionStream, PiecesGiveWhatTheWholeTextGives) {
  const std::string big = textLike(size_t{3} << 20, 11);
  const std::string bigStream = zlibCompress(big);
  std::string bigBadAdler = bigStream;
  bigBadAdler.back() ^= 1;
  std::string corruptLate = bigStream;
  corruptLate[corruptLate.size() / 2] ^= 0x55;
  std::string badAdler = kAbcStream;
  badAdler.back() ^= 1;
  struct Case {
    const char* what;
    std::string text;
    DecodeOptions options;
    bool streamed = false;  // inflated as it came, not decoded again
  };
  const DecodeOptions plain;
  const DecodeOptions small{4096, UINT64_MAX};
  const DecodeOptions checkOnly{kStreamThreshold, 1 << 20};
  const auto text = [](std::string_view name, std::string_view stream) {
    return encodeSectionText(sectionBytes(name, stream));
  };
  // The last field is true for the sections that end well under the plain options. Those that
  // fail, and those with the small threshold or the check-only limit, expect false: finish decodes
  // their text again.
  const std::vector<Case> cases = {
      {"abc", text("abc", kAbcStream), plain, true},
      {"a name of five bytes (a partial last group)", text("abcde", kAbcStream),
       plain, true},
      {"bad checksum", text("abc", badAdler), plain},
      {"cut in the Adler-32",
       text("abcde", kAbcStream.substr(0, kAbcStream.size() - 2)), plain},
      {"FDICT with id 1",
       text("abc", bytesOf({0x78, 0x20, 0, 0, 0, 1}) + kAbcDeflate + kAbcAdler),
       plain, true},
      {"bad header", text("abc", bytesOf({0x77, 0x9C}) + kAbcDeflate), plain},
      {"no zero byte", encodeSectionText("no name at all"), plain},
      {"bytes after the stream", text("abc", kAbcStream + "junk"), plain, true},
      {"megabytes", text("big", bigStream), plain, true},
      {"megabytes, bad checksum", text("big", bigBadAdler), plain},
      {"megabytes, corrupt in the middle", text("big", corruptLate), plain},
      {"past the stream threshold", text("big", bigStream), small},
      {"past the limit: checked, not handed out", text("big", bigStream),
       checkOnly},
      {"characters outside the alphabet after the stream",
       text("abc", kAbcStream) + "!!", plain, true},
  };
  for (const Case& c : cases) {
    RecordingSink whole;
    DecodeScratch scratch;
    ASSERT_FALSE(decodeAndReport(c.text, whole, scratch, c.options)) << c.what;
    // One stream serves every piece size in turn, so finish must also leave it ready for the next
    // section.
    SectionStream stream;
    for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5},
                               size_t{4096}, size_t{1} << 20}) {
      if (piece < 64 && c.text.size() > 100000) continue;
      RecordingSink pieces;
      size_t at = 0;
      // The strict comparison keeps the last piece back for finish, which therefore gets between
      // one character and a whole piece. With 20 characters in pieces of 5, three are added and
      // finish gets the last 5; with pieces of 4096 nothing is added and finish gets the whole
      // text.
      for (; at + piece < c.text.size(); at += piece) {
        ASSERT_TRUE(stream.add(c.text.data() + at, piece, c.options)) << c.what;
        EXPECT_TRUE(stream.open());
      }
      ASSERT_FALSE(stream.finish(c.text.data() + at, c.text.size() - at, pieces,
                                 scratch, c.options))
          << c.what;
      EXPECT_FALSE(stream.open());
      EXPECT_EQ(pieces.log, whole.log) << c.what << ", pieces of " << piece;
      // Compared inside EXPECT_TRUE so that a failure prints the label and not two contents of
      // megabytes.
      EXPECT_TRUE(pieces.content_ == whole.content_)
          << c.what << ", pieces of " << piece;
      EXPECT_EQ(stream.streamed(), c.streamed)
          << c.what << ", pieces of " << piece;
    }
  }
}

TEST(SectionStream, EmptyTextAndDroppedPieces) {
  SectionStream stream;
  DecodeScratch scratch;
  RecordingSink empty;
  // No piece was added before and the pointer is null with a length of 0. The empty section is
  // reported to the sink as a failure, while the call itself succeeds.
  ASSERT_FALSE(stream.finish(nullptr, 0, empty, scratch));
  EXPECT_EQ(empty.log, "failed:Empty section data");
  // Pieces dropped (a BEGIN line came instead of the END) leave nothing
  // behind for the next section.
  const std::string junk = encodeSectionText(sectionBytes("junk", kAbcStream));
  // Leaving off three characters stops within a group, so besides a half-read stream there is a
  // started group for drop to forget.
  ASSERT_TRUE(stream.add(junk.data(), junk.size() - 3));
  stream.drop();
  EXPECT_FALSE(stream.open());
  const std::string text = encodeSectionText(sectionBytes("abc", kAbcStream));
  RecordingSink next;
  ASSERT_FALSE(stream.finish(text.data(), text.size(), next, scratch));
  EXPECT_EQ(next.log, "name:abc content end:3");
}

TEST(MikrotikDecode, ScratchIsReusedAcrossSections) {
  std::string printed;
  OutputWriter out(&printed);
  ReportPrinter printer(out);
  DecodeScratch scratch;
  std::string expected;
  // A small section comes between two large ones, so anything the first left in the scratch would
  // show up in the ten bytes of the second, and the third needs the room again.
  for (size_t size : {size_t{3} << 20, size_t{10}, size_t{1} << 20}) {
    const std::string content = textLike(size, static_cast<uint32_t>(size));
    const std::string text =
        encodeSectionText(sectionBytes("x", zlibCompress(content)));
    EXPECT_FALSE(mikrotikDecode(text, printer, scratch));
    expected += "== SECTION x\n" + content + "\n\n";
  }
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(printed, expected);
}

}  // namespace
}  // namespace rifcat
