/*
 * Checks that three ways of reaching a section's content agree with what is expected of it:
 * pulling it in pieces, splitting off its name and compressed stream, and keeping it from sink
 * callbacks. For the first, sections are built whole or damaged from a zlib stream, decoded into a
 * Decoded, and pulled again for comparison. The other two run against tables of expected results.
 * A Result that tests true carries an error, so ASSERT_FALSE around a call means that it went
 * well.
 */
#include "rifcat/kept_section.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rifcat/run.h"
#include "section_encoder.h"

namespace rifcat {
namespace {

// What the decoder makes of a section: its content, or its message.
struct Decoded final : SectionSink {
  Result name(std::string_view) override { return {}; }
  Result content(std::string_view piece) override {
    content_.append(piece);
    return {};
  }
  Result end(uint64_t) override { return {}; }
  Result failed(std::string_view message) override {
    error = std::string(message);
    return {};
  }
  std::string content_;
  std::string error;
};

// The same through the pull stream, `piece` bytes a read.
Decoded pulled(std::string_view text, size_t piece) {
  Decoded out;
  ContentInflater inflater(text);
  std::string buffer(piece, '\0');
  for (;;) {
    size_t got = 0;
    if (Result r = inflater.read(buffer.data(), piece, &got)) {
      out.error = r->message;
      // A failed stream keeps failing.
      EXPECT_TRUE(inflater.read(buffer.data(), piece, &got).has_value());
      return out;
    }
    // Zero bytes without an error mark the end of the content, so an empty content ends on the
    // first read.
    if (got == 0) return out;
    out.content_.append(buffer.data(), got);
  }
}

TEST(ContentInflater, GivesTheDecodersContentOrMessageAtEveryPieceSize) {
  std::string large;
  for (size_t k = 0; large.size() < (size_t{3} << 20); k++)
    large += "line " + std::to_string(k * 7919 % 100003) + "\n";
  const std::string good = zlibCompress("abc");
  std::string badAdler = good;
  // The stream ends in its Adler-32, so a flipped bit in the last byte spoils the checksum but
  // leaves the DEFLATE data whole.
  badAdler.back() ^= 1;
  std::string corrupt = good;
  // Index 2 is the first byte after the two-byte zlib header. 0x07 is binary 111: the low bit
  // marks the last block, the next two give type 3.
  corrupt[2] = 0x07;  // a reserved block type
  struct Case {
    const char* what;
    std::string bytes;
  };
  // A zlib header read as a big-endian number must divide by 31. 0x789c is 31 * 996, so the 0x789d
  // of the bad header leaves 1.
  const std::vector<Case> cases = {
      {"good stream", sectionBytes("n", good)},
      {"empty content", sectionBytes("n", zlibCompress(""))},
      {"a content of megabytes", sectionBytes("log", zlibCompress(large, 1))},
      {"bytes after the stream", sectionBytes("n", good + "junk")},
      {"altered Adler-32", sectionBytes("n", badAdler)},
      {"reserved block type", sectionBytes("n", corrupt)},
      {"cut in the DEFLATE data", sectionBytes("n", good.substr(0, 5))},
      {"cut in the Adler-32",
       sectionBytes("n", good.substr(0, good.size() - 2))},
      {"bad header", sectionBytes("n", "\x78\x9d" + good.substr(2))},
      {"no zero byte", std::string("name only")},
  };
  for (const Case& c : cases) {
    const std::string text = encodeSectionText(c.bytes);
    Decoded decoded;
    DecodeScratch scratch;
    // A damaged section returns no error here either: its message goes to the sink's failed() and
    // is read from decoded.error.
    ASSERT_FALSE(decodeAndReport(text, decoded, scratch)) << c.what;
    // The largest piece, 4 MiB, has room for the whole 3 MiB content in one read.
    for (const size_t piece :
         {size_t{1}, size_t{7}, size_t{65536}, size_t{1} << 22}) {
      if (piece == 1 && c.bytes.size() > 4096) continue;
      const Decoded p = pulled(text, piece);
      EXPECT_EQ(p.error, decoded.error) << c.what << ", pieces of " << piece;
      // After an error the messages must agree, but how much content came before it is not
      // compared.
      if (decoded.error.empty()) {
        EXPECT_EQ(p.content_, decoded.content_)
            << c.what << ", pieces of " << piece;
      }
    }
  }
}

TEST(SplitSection, NameAndStreamOrTheDecodersMessage) {
  struct Case {
    std::string bytes;
    std::string name;
    // Counted from the start of the stream, not of the section: 2 skips the zlib header, and 6
    // also skips the four-byte dictionary id that the 0x20 bit in the second header byte
    // announces.
    size_t deflateStart;
    std::string error;
  };
  const std::string stream = zlibCompress("abc");
  const std::vector<Case> cases = {
      {sectionBytes("log print", stream), "log print", 2, ""},
      {sectionBytes("", stream), "", 2, ""},
      {std::string("n\0\x78\x20\0\0\0\x01", 8) + stream.substr(2), "n", 6, ""},
      {"no zero", "", 0, "missing zero byte after section name"},
      {std::string("n\0\x78", 3), "", 0, "unexpected EOF"},
      {std::string("n\0\x77\x9c", 4), "", 0, "zlib: invalid header"},
  };
  for (const Case& c : cases) {
    SectionParts parts;
    const Result r =
        splitSection(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                     c.bytes.size(), &parts);
    EXPECT_EQ(r ? r->message : "", c.error) << c.bytes;
    if (!r) {
      EXPECT_EQ(parts.name, c.name);
      EXPECT_EQ(parts.deflateStart, c.deflateStart);
      // The 1 is the zero byte between name and stream.
      EXPECT_EQ(parts.streamSize, c.bytes.size() - c.name.size() - 1);
    }
  }
}

TEST(ContentKeeper, KeepsAContentOnlyWhenAllOfItCame) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;  // "" for a whole buffer of "whole"
    // Counts the bytes of the whole content, so "x" followed by "whole" needs 6.
    uint64_t endSize;
    bool failed;
    bool kept;
    std::string content;
  };
  const std::vector<Case> cases = {
      {"whole", {""}, 5, false, true, "whole"},
      {"pieces", {"ab", "c", "de"}, 5, false, true, "abcde"},
      {"a piece, then the whole", {"x", ""}, 6, false, true, "xwhole"},
      {"fewer bytes than the end says", {"ab"}, 3, false, false, ""},
      {"nothing handed over (over the limit)", {}, 1000, false, false, ""},
      {"an empty content", {}, 0, false, true, ""},
      {"failed after its name", {"ab"}, 0, true, false, ""},
  };
  ContentKeeper keeper;  // one keeper for all: each section starts anew
  for (const Case& c : cases) {
    ASSERT_FALSE(keeper.name("n"));
    ASSERT_FALSE(keeper.contentBegins(c.endSize));
    for (const std::string& p : c.pieces) {
      if (p.empty()) {
        ByteBuffer whole;
        // append() returns true on success, the reverse of a Result.
        ASSERT_TRUE(whole.append("whole", 5));
        ASSERT_FALSE(keeper.wholeContent(whole));
      } else {
        ASSERT_FALSE(keeper.content(p));
      }
    }
    if (c.failed)
      ASSERT_FALSE(keeper.failed("bad"));
    else
      ASSERT_FALSE(keeper.end(c.endSize));
    EXPECT_EQ(keeper.kept(), c.kept) << c.what;
    ByteBuffer taken;
    // take() reports whether there was a content to hand over; if not, `taken` stays empty.
    EXPECT_EQ(keeper.take(taken), c.kept) << c.what;
    EXPECT_EQ(std::string(taken.view()), c.content) << c.what;
    EXPECT_FALSE(keeper.kept()) << c.what << ": taken once";
  }
}

}  // namespace
}  // namespace rifcat
