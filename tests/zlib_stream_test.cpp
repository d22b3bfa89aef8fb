// DEFLATE faults built bit by bit, each checked for the offset reported.
#include "zlib_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rifcat {
namespace {

// Packs bits the way DEFLATE does: values least significant bit first,
// Huffman codes most significant bit first.
class BitWriter {
 public:
  // Only the low `count` bits are written, so a larger value is cut without notice: put(6, 3)
  // writes 0, 1, 1.
  void put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) putBit((value >> i) & 1U);
  }
  void putCode(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) putBit((code >> i) & 1U);
  }
  // Moves the bit count up to a multiple of 8 and leaves it alone if it is one already, so 3
  // becomes 8 and 8 stays 8. The skipped bits read as zero, because putBit starts each byte at
  // zero.
  void alignToByte() { bits_ = (bits_ + 7) / 8 * 8; }
  void putByte(uint8_t b) { put(b, 8); }
  // Bytes that hold every bit written so far.
  size_t bytesUsed() const { return (bits_ + 7) / 8; }
  // The bytes, with `padding` zero bytes after them.
  std::string bytes(size_t padding = 0) const {
    std::string s(bytes_.begin(), bytes_.end());
    s.resize(bytesUsed() + padding, '\0');
    return s;
  }

 private:
  void putBit(uint32_t bit) {
    // A byte is added only when its first bit arrives. It starts as zero, so the OR below needs to
    // set bits and never to clear them.
    if (bits_ / 8 >= bytes_.size()) bytes_.push_back(0);
    bytes_[bits_ / 8] =
        static_cast<char>(bytes_[bits_ / 8] | (bit << (bits_ % 8)));
    ++bits_;
  }
  std::vector<char> bytes_;
  size_t bits_ = 0;
};

// A length of 0 marks a symbol without a code; writing such a symbol puts out no bits.
struct Code {
  uint32_t bits = 0;
  int length = 0;
};

// Canonical Huffman codes for the given code lengths (RFC 1951, 3.2.2).
std::vector<Code> canonical(const std::vector<int>& lengths) {
  int maxLen = 0;
  for (int l : lengths) maxLen = std::max(maxLen, l);
  std::vector<int> count(maxLen + 1, 0);
  for (int l : lengths) {
    // Unused symbols must stay out of count[0], or the first code computed below would start too
    // high.
    if (l > 0) ++count[l];
  }
  std::vector<uint32_t> next(maxLen + 2, 0);
  uint32_t code = 0;
  for (int len = 1; len <= maxLen; ++len) {
    // The first code of each length follows the last code of the length before, with one bit
    // added. For lengths {1, 2, 2}, length 1 starts at 0 and length 2 at (0 + 1) << 1 = 2, which
    // gives the codes 0, 10 and 11.
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<Code> codes(lengths.size());
  for (size_t sym = 0; sym < lengths.size(); ++sym) {
    // Symbols of equal length take consecutive codes in symbol order. Nothing here rejects
    // over-subscribed or incomplete lengths, which lets the fault cases pass them through.
    if (lengths[sym] > 0) codes[sym] = {next[lengths[sym]]++, lengths[sym]};
  }
  return codes;
}

void putSymbol(BitWriter& w, const std::vector<Code>& codes, size_t sym) {
  w.putCode(codes.at(sym).bits, codes.at(sym).length);
}

// Writes a literal/length symbol in the fixed code: 'a' (97) becomes 0x91 in 8 bits, 257 becomes 1
// in 7 bits. Symbols 286 and 287 have bit patterns too, though no valid data uses them, so the
// tests can write them.
void putFixed(BitWriter& w, int sym) {
  if (sym < 144) {
    w.putCode(0x30 + sym, 8);
  } else if (sym < 256) {
    w.putCode(0x190 + sym - 144, 9);
  } else if (sym < 280) {
    w.putCode(sym - 256, 7);
  } else {
    w.putCode(0xC0 + sym - 280, 8);
  }
}

void putBlockHeader(BitWriter& w, bool final, int type) {
  w.put(final ? 1 : 0, 1);
  w.put(static_cast<uint32_t>(type), 2);
}

constexpr int kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

// Writes HLIT, HDIST, HCLEN and the code-length code lengths, given by
// symbol; returns the code-length code.
std::vector<Code> putCodeLengthCode(BitWriter& w, int nlen, int ndist,
                                    const std::vector<int>& clLengths) {
  // Trailing zero lengths in the sending order are dropped, but at least four are always sent.
  // With lengths for 0, 1 and 2 only, symbol 1 sits at index 17, so 18 lengths go out and the
  // count field holds 14.
  int used = 19;
  while (used > 4 && clLengths[kCodeLengthOrder[used - 1]] == 0) --used;
  w.put(static_cast<uint32_t>(nlen - 257), 5);
  w.put(static_cast<uint32_t>(ndist - 1), 5);
  w.put(static_cast<uint32_t>(used - 4), 4);
  for (int i = 0; i < used; ++i) {
    w.put(static_cast<uint32_t>(clLengths[kCodeLengthOrder[i]]), 3);
  }
  return canonical(clLengths);
}

// A dynamic block header whose code lengths are all sent one by one with a
// code-length code for the values 0, 1 and 2 only.
struct DynamicBlock {
  std::vector<Code> litLen;
  std::vector<Code> dist;
};

// Each length must be 0, 1 or 2, sent as 0, 10 and 11. A length from 3 to 18 has no code here and
// would silently write nothing, shifting all that follows.
DynamicBlock putDynamic(BitWriter& w, bool final,
                        const std::vector<int>& litLenLengths,
                        const std::vector<int>& distLengths) {
  putBlockHeader(w, final, 2);
  std::vector<int> cl(19, 0);
  cl[0] = 1;
  cl[1] = 2;
  cl[2] = 2;
  const std::vector<Code> clCodes =
      putCodeLengthCode(w, static_cast<int>(litLenLengths.size()),
                        static_cast<int>(distLengths.size()), cl);
  for (int l : litLenLengths) putSymbol(w, clCodes, static_cast<size_t>(l));
  for (int l : distLengths) putSymbol(w, clCodes, static_cast<size_t>(l));
  return {canonical(litLenLengths), canonical(distLengths)};
}

// A Result that tests true holds an error, so "ok" stands for success. The inflated content is
// dropped; callers see only the message.
std::string inflateMessage(const std::string& deflate) {
  ByteBuffer content;
  ByteBuffer chunk;
  uint64_t contentSize = 0;
  const Result r = inflateToBuffer(
      reinterpret_cast<const uint8_t*>(deflate.data()), deflate.size(),
      size_t{1} << 20, content, chunk, &contentSize);
  return r ? r->message : "ok";
}

std::string corruptAt(size_t offset) {
  return "flate: corrupt input before offset " + std::to_string(offset);
}

// `offset` counts the input bytes up to and including the one that reveals the fault, so a fault
// in the first byte has offset 1.
struct FaultCase {
  const char* what;
  std::string deflate;
  size_t offset;
};

// Symbols that are not listed get length 0. Each listed symbol must be below `count`, as the index
// is not checked.
std::vector<int> lengthsWith(
    size_t count, std::initializer_list<std::pair<size_t, int>> set) {
  std::vector<int> v(count, 0);
  for (auto [sym, len] : set) v[sym] = len;
  return v;
}

TEST(InflateFaults, ReportTheOffsetOfTheByteThatRevealsThem) {
  std::vector<FaultCase> cases;
  {
    BitWriter w;
    putBlockHeader(w, true, 3);
    cases.push_back({"reserved block type first", w.bytes(4), 1});
  }
  {
    BitWriter w;
    putBlockHeader(w, false, 1);
    putFixed(w, 'a');
    putFixed(w, 256);
    putBlockHeader(w, true, 3);
    // The reserved type is in the last bits written: 3 + 8 + 7 + 3 = 21 bits, so the offset is 3.
    // Padding is left out of bytesUsed, which is why it can serve as the expected offset.
    cases.push_back({"reserved block type later", w.bytes(4), w.bytesUsed()});
  }
  {
    BitWriter w;
    putBlockHeader(w, true, 0);
    w.alignToByte();
    w.put(5, 16);
    // The complement of 5 is 0xFFFF ^ 5, so this value is wrong by design. One byte of header and
    // four of length fields give offset 5.
    w.put(0xFFFF ^ 6, 16);
    cases.push_back({"stored length complement", w.bytes(8), 5});
  }
  {
    BitWriter w;
    putBlockHeader(w, true, 2);
    // DEFLATE allows at most 286 literal/length codes. The header and the three counts take 3 + 5
    // + 5 + 4 = 17 bits, so the last count ends in the third byte.
    w.put(287 - 257, 5);
    w.put(0, 5);
    w.put(0, 4);
    cases.push_back({"287 literal/length codes", w.bytes(8), 3});
  }
  {
    BitWriter w;
    putBlockHeader(w, true, 2);
    w.put(0, 5);
    w.put(31 - 1, 5);
    w.put(0, 4);
    cases.push_back({"31 distance codes", w.bytes(8), 3});
  }
  {
    BitWriter w;
    putBlockHeader(w, true, 2);
    // Four 1-bit codes need twice the code space there is, as only two patterns of one bit exist.
    putCodeLengthCode(w, 257, 1,
                      lengthsWith(19, {{16, 1}, {17, 1}, {18, 1}, {0, 1}}));
    cases.push_back(
        {"over-subscribed code-length code", w.bytes(8), w.bytesUsed()});
  }
  {
    BitWriter w;
    putBlockHeader(w, true, 2);
    // Two 2-bit codes fill only half of the code space.
    putCodeLengthCode(w, 257, 1, lengthsWith(19, {{0, 2}, {18, 2}}));
    cases.push_back({"incomplete code-length code", w.bytes(8), w.bytesUsed()});
  }
  {
    // Codes: 0 -> "0", 16 -> "1". The first length read is a repeat.
    BitWriter w;
    putBlockHeader(w, true, 2);
    const auto cl =
        putCodeLengthCode(w, 257, 1, lengthsWith(19, {{0, 1}, {16, 1}}));
    // Symbol 16 repeats the previous length, and here there is none. Its two extra bits are
    // written as well, so that the symbol is complete when it is refused.
    putSymbol(w, cl, 16);
    w.put(0, 2);
    cases.push_back({"repeat 16 first", w.bytes(8), w.bytesUsed()});
  }
  {
    // 258 lengths declared; two repeats of 138 zeros run past them.
    BitWriter w;
    putBlockHeader(w, true, 2);
    const auto cl =
        putCodeLengthCode(w, 257, 1, lengthsWith(19, {{0, 1}, {18, 1}}));
    putSymbol(w, cl, 18);
    // The 7 extra bits add to a base of 11, so 127 means 138 zeros; two such repeats make 276,
    // more than 258.
    w.put(127, 7);
    putSymbol(w, cl, 18);
    w.put(127, 7);
    cases.push_back({"repeat past the lengths", w.bytes(8), w.bytesUsed()});
  }
  {
    BitWriter w;
    putDynamic(w, true, std::vector<int>(257, 2), {1});
    cases.push_back(
        {"over-subscribed literal/length code", w.bytes(8), w.bytesUsed()});
  }
  {
    BitWriter w;
    // One 1-bit and one 2-bit code fill 3/4 of the space. Symbol 256 has a code, so its absence
    // cannot be the fault found.
    putDynamic(w, true, lengthsWith(257, {{0, 1}, {256, 2}}), {1});
    cases.push_back(
        {"incomplete literal/length code", w.bytes(8), w.bytesUsed()});
  }
  {
    BitWriter w;
    // The literal/length code is complete here (1/2 + 1/4 + 1/4), so that the fault can only come
    // from the three 1-bit distance codes.
    putDynamic(w, true, lengthsWith(258, {{0, 1}, {256, 2}, {257, 2}}),
               {1, 1, 1});
    cases.push_back(
        {"over-subscribed distance code", w.bytes(8), w.bytesUsed()});
  }
  {
    BitWriter w;
    putDynamic(w, true, lengthsWith(258, {{0, 1}, {256, 2}, {257, 2}}),
               {2, 2, 0});
    cases.push_back({"incomplete distance code", w.bytes(8), w.bytesUsed()});
  }
  {
    // A single literal/length code of length 1 is allowed; the other bit
    // pattern forms no code.
    BitWriter w;
    putDynamic(w, true, lengthsWith(257, {{256, 1}}), {1});
    // The one code present is 0, so a 1 bit matches nothing.
    w.putCode(1, 1);
    cases.push_back({"bits that form no code", w.bytes(8), w.bytesUsed()});
  }
  // The second round puts a stored block of one byte in front, which takes 6 bytes and moves the
  // expected offset from 4 to 10.
  for (size_t emptyAfter : {size_t{0}, size_t{1}}) {
    BitWriter w;
    if (emptyAfter != 0) {
      putBlockHeader(w, false, 0);
      w.alignToByte();
      w.put(1, 16);
      w.put(0xFFFE, 16);
      w.putByte('x');
    }
    putBlockHeader(w, true, 2);
    putCodeLengthCode(w, 257, 1, std::vector<int>(19, 0));
    // Taken before any padding is added, so both cases below expect the same offset however much
    // input follows.
    const size_t end = w.bytesUsed();
    // Run out of input, or let zlib go on reading zero lengths to the end.
    cases.push_back({"empty code-length code, cut", w.bytes(2), end});
    cases.push_back({"empty code-length code, padded", w.bytes(400), end});
  }
  {
    BitWriter w;
    putBlockHeader(w, true, 1);
    putFixed(w, 286);
    cases.push_back({"fixed symbol 286", w.bytes(4), w.bytesUsed()});
  }
  {
    BitWriter w;
    putBlockHeader(w, true, 1);
    putFixed(w, 'z');
    putFixed(w, 287);
    cases.push_back({"fixed symbol 287", w.bytes(4), w.bytesUsed()});
  }
  {
    BitWriter w;
    putBlockHeader(w, true, 1);
    putFixed(w, 'a');
    putFixed(w, 257);
    // Fixed distance codes are plain 5-bit numbers, and 30 and 31 stand for no distance. Length
    // symbol 257 has no extra bits, so the distance follows it at once.
    w.putCode(30, 5);
    cases.push_back({"distance symbol 30", w.bytes(4), w.bytesUsed()});
  }
  {
    BitWriter w;
    putBlockHeader(w, true, 1);
    putFixed(w, 'a');
    putFixed(w, 257);
    w.putCode(1, 5);  // distance 2, one byte of output so far
    cases.push_back({"distance before the output", w.bytes(4), w.bytesUsed()});
  }
  for (const FaultCase& c : cases) {
    // An offset past the end of the input would mean that the case itself is built wrong, so the
    // test stops here.
    ASSERT_LE(c.offset, c.deflate.size()) << c.what;
    EXPECT_EQ(inflateMessage(c.deflate), corruptAt(c.offset)) << c.what;
  }
}

// zlib refuses these two when it builds the tables, earlier than a table
// is read. The block can never end, so the section fails either way; only
// the offset is zlib's.
TEST(InflateFaults, BlocksThatCanNeverEndAreCorrupt) {
  std::vector<std::pair<const char*, std::string>> cases;
  {
    BitWriter w;
    // Two 1-bit codes make a complete code, but symbol 256 has length 0 and so cannot be written.
    putDynamic(w, true, lengthsWith(257, {{0, 1}, {1, 1}}), {1});
    cases.push_back({"no end-of-block code", w.bytes(8)});
  }
  {
    BitWriter w;
    putBlockHeader(w, true, 2);
    // The only length that can be sent is 0, so symbol 256 never gets a code. The 64 bytes of
    // padding hold more than the 258 one-bit lengths declared.
    putCodeLengthCode(w, 257, 1, lengthsWith(19, {{0, 1}}));
    cases.push_back({"code-length code of one 1-bit code", w.bytes(64)});
  }
  for (const auto& [what, deflate] : cases) {
    const std::string message = inflateMessage(deflate);
    const std::string prefix = "flate: corrupt input before offset ";
    // This has to stop the test on a mismatch, because std::stoul below throws if no number
    // follows.
    ASSERT_EQ(message.substr(0, prefix.size()), prefix) << what;
    EXPECT_LE(std::stoul(message.substr(prefix.size())), deflate.size())
        << what;
  }
}

TEST(InflateFaults, GoodBlocksBuiltHereInflate) {
  // The bit writer itself, checked against zlib: a stored block, a fixed
  // block with a match, and a dynamic block.
  BitWriter w;
  putBlockHeader(w, false, 0);
  w.alignToByte();
  w.put(2, 16);
  w.put(0xFFFD, 16);
  w.putByte('h');
  w.putByte('i');
  putBlockHeader(w, false, 1);
  putFixed(w, 'a');
  putFixed(w, 257);  // length 3
  w.putCode(0, 5);   // distance 1
  putFixed(w, 256);
  // Symbol 257 is never used in this block; its length only completes the code. 'b' is written as
  // 0 and 256 as 10.
  const auto block = putDynamic(
      w, true, lengthsWith(258, {{'b', 1}, {256, 2}, {257, 2}}), {1});
  putSymbol(w, block.litLen, 'b');
  putSymbol(w, block.litLen, 256);
  std::string deflate = w.bytes();
  // "hi" is stored, 'a' and a match of length 3 at distance 1 give "aaaa", and the dynamic block
  // adds 'b'.
  const std::string content = "hiaaaab";
  const uLong adler = adler32(1, reinterpret_cast<const Bytef*>(content.data()),
                              static_cast<uInt>(content.size()));
  // The Adler-32 of the expected text goes after the last DEFLATE byte, most significant byte
  // first, as in the zlib format.
  for (int shift = 24; shift >= 0; shift -= 8) {
    deflate += static_cast<char>((adler >> shift) & 0xFF);
  }
  EXPECT_EQ(inflateMessage(deflate), "ok");
}

}  // namespace
}  // namespace rifcat
