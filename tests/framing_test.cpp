#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rifcat/cli/report_printer.h"
#include "rifcat/kept_section.h"
#include "rifcat/run.h"
#include "section_encoder.h"

namespace rifcat {
namespace {

// Frames `file` held in a memory file and returns what was printed, with a
// last line for an error that ends the run.
std::string frame(const std::string& file) {
  const int fd = memfd_create("rif", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, file.data(), file.size()),
            static_cast<ssize_t>(file.size()));
  lseek(fd, 0, SEEK_SET);
  std::string printed;
  OutputWriter out(&printed);
  ReportPrinter printer(out);
  const Result r = frameSections(fd, "mem.rif", printer);
  close(fd);
  EXPECT_FALSE(out.flush());
  if (r) printed += "STOP " + r->message + "\n";
  return printed;
}

constexpr const char* kBegin = "--BEGIN ROUTEROS SUPOUT SECTION";
constexpr const char* kEnd = "--END ROUTEROS SUPOUT SECTION";
const std::string kAbc = "== SECTION abc\nabc\n\n";
const std::string kEmpty = "Error decoding RIF section: Empty section data\n";

std::string lines(std::initializer_list<std::string> items,
                  const std::string& eol = "\n") {
  std::string s;
  for (const std::string& item : items) s += item + eol;
  return s;
}

struct FrameCase {
  const char* what;
  std::string file;
  std::string printed;
};

const std::string abc1 = "hJ2YAgHnLx";
const std::string abc2 = "kSGAgANFwJ";

std::vector<FrameCase> frameCases() {
  ByteBuffer name24;
  EXPECT_TRUE(decodeSectionText(std::string(kBegin) + " ", name24));
  return {
      {"one section on two lines", lines({kBegin, abc1, abc2, kEnd}), kAbc},
      {"CR LF line ends", lines({kBegin, abc1, abc2, kEnd}, "\r\n"), kAbc},
      {"no END marker", lines({kBegin, abc1, abc2}), ""},
      {"END as the last line without a line feed",
       lines({kBegin, abc1, abc2}) + kEnd, kAbc},
      {"END without a line feed after a CR",
       lines({kBegin, abc1, abc2}) + kEnd + "\r", kAbc},
      {"text around sections is thrown away",
       lines({"junk", kBegin, abc1 + abc2, kEnd, "more junk", kBegin,
              abc1 + abc2, kEnd, "tail"}),
       kAbc + kAbc},
      {"BEGIN then END", lines({kBegin, kEnd}), kEmpty},
      {"END on the first line", lines({kEnd}), kEmpty},
      {"BEGIN inside a section starts it anew",
       lines({kBegin, "////", kBegin, abc1, abc2, kEnd}), kAbc},
      {"a space after BEGIN makes it data",
       lines({std::string(kBegin) + " ", abc1, abc2, kEnd}),
       "== SECTION " + std::string(name24.view()) + "abc\nabc\n\n"},
      {"marker look-alikes are data",
       lines({kBegin, abc1, std::string(kEnd) + " ",
              "--end routeros supout section", std::string("\t").append(kEnd),
              abc2}),
       ""},
      {"a CR not before the line feed stays",
       lines({kBegin, abc1, abc2, std::string(kEnd) + "\r\r"}), ""},
      {"empty lines change nothing",
       lines({"", kBegin, "", abc1, "", "", abc2, "", kEnd}), kAbc},
      {"a second END decodes the text with the first END line",
       lines({kBegin, abc1 + abc2, kEnd, kEnd}), kAbc + kAbc},
      {"empty file", "", ""},
      {"a lone line feed", "\n", ""},
  };
}

TEST(FrameSections, Cases) {
  for (const FrameCase& c : frameCases()) {
    EXPECT_EQ(frame(c.file), c.printed) << c.what;
  }
}

// Keeps each section's text, to be decoded later.
class TextCollector final : public SectionTextSink {
 public:
  Result sectionText(std::string_view text) override {
    texts.emplace_back(text);
    return {};
  }
  std::vector<std::string> texts;
};

// The viewer frames in one place and decodes each section's text in
// another: decoded apart, in file order, the texts give the same report.
TEST(SectionFramer, TextsDecodedApartGiveTheSameReport) {
  for (const FrameCase& c : frameCases()) {
    TextCollector collector;
    SectionFramer framer("mem.rif", collector);
    ASSERT_FALSE(framer.feed(c.file.data(), c.file.size()));
    ASSERT_FALSE(framer.finish());
    std::string printed;
    OutputWriter out(&printed);
    ReportPrinter printer(out);
    for (const std::string& text : collector.texts) {
      DecodeScratch scratch;
      ASSERT_FALSE(decodeAndReport(text, printer, scratch));
    }
    ASSERT_FALSE(out.flush());
    EXPECT_EQ(printed, c.printed) << c.what;
  }
  TextCollector collector;
  SectionFramer framer("mem.rif", collector);
  const std::string file = lines({kBegin, abc1, abc2 + "\r", kEnd, kEnd});
  ASSERT_FALSE(framer.feed(file.data(), file.size()));
  ASSERT_FALSE(framer.finish());
  EXPECT_EQ(collector.texts,
            (std::vector<std::string>{abc1 + abc2, abc1 + abc2 + kEnd}));
}

// Takes a section's text in pieces, and gives each whole: the pieces and
// the rest joined, "dropped" for pieces that were no section.
class PieceCollector final : public SectionTextSink {
 public:
  Result sectionPiece(std::string_view text) override {
    EXPECT_FALSE(text.empty());
    pieces += text;
    count++;
    return {};
  }
  Result sectionText(std::string_view text) override {
    texts.push_back(pieces + std::string(text));
    pieces.clear();
    return {};
  }
  Result sectionDropped() override {
    EXPECT_FALSE(pieces.empty());
    texts.push_back("dropped");
    pieces.clear();
    return {};
  }
  std::string pieces;
  size_t count = 0;
  std::vector<std::string> texts;
};

// A framer that hands the text on in pieces gives the same texts as one
// that does not, whatever the size of the pieces and of what it is fed,
// and says which pieces were no section: those before a BEGIN line that
// started the text again, and those at the end of a file with no END line.
TEST(SectionFramer, PiecesJoinToTheTextsOfTheWholeFile) {
  std::vector<FrameCase> cases = frameCases();
  const std::string big = abc1 + abc2 + abc1 + abc2;
  cases.push_back({"a BEGIN line after pieces",
                   lines({kBegin, big, big, big, kBegin, abc1, abc2, kEnd}),
                   ""});
  cases.push_back(
      {"the file ends after pieces", lines({kBegin, big, big, big}), ""});
  cases.push_back({"an END with no BEGIN after a section in pieces",
                   lines({kBegin, big, big, big, kEnd, big, big, kEnd}), ""});
  for (const FrameCase& c : cases) {
    TextCollector whole;
    SectionFramer plain("mem.rif", whole);
    ASSERT_FALSE(plain.feed(c.file.data(), c.file.size()));
    ASSERT_FALSE(plain.finish());
    for (const size_t above : {size_t{1}, size_t{7}, size_t{30}}) {
      for (const size_t feed : {size_t{1}, size_t{5}, size_t{4096}}) {
        PieceCollector collector;
        SectionFramer framer("mem.rif", collector, above);
        for (size_t at = 0; at < c.file.size(); at += feed)
          ASSERT_FALSE(framer.feed(c.file.data() + at,
                                   std::min(feed, c.file.size() - at)));
        ASSERT_FALSE(framer.finish());
        std::vector<std::string> texts;
        for (const std::string& t : collector.texts)
          if (t != "dropped") texts.push_back(t);
        EXPECT_EQ(texts, whole.texts)
            << c.what << ", pieces of " << above << ", fed " << feed;
        if (above == 1 && std::string_view(c.what).find("after pieces") !=
                              std::string_view::npos) {
          EXPECT_GT(collector.count, 0u) << c.what;
          EXPECT_NE(std::find(collector.texts.begin(), collector.texts.end(),
                              "dropped"),
                    collector.texts.end())
              << c.what;
        }
      }
    }
  }
  // A sink that takes no pieces is not given them unasked, and fails the
  // run when it is.
  TextCollector refuses;
  SectionFramer framer("mem.rif", refuses, 1);
  const std::string file = lines({kBegin, abc1, abc2, kEnd});
  EXPECT_TRUE(framer.feed(file.data(), file.size()).has_value());
}

TEST(FrameSections, LongLinesAndChunkBoundaries) {
  const std::string content(70000, 'q');
  const std::string bytes = sectionBytes("long", zlibCompress(content, 0));
  const std::string report = "== SECTION long\n" + content + "\n\n";
  // The whole section on one line far longer than the read size.
  EXPECT_EQ(frame(sectionBlock(bytes, 0)), report);
  // A line of 100,000 bytes before the section does not stop anything.
  EXPECT_EQ(frame(std::string(100000, 'x') + "\n" + sectionBlock(bytes)),
            report);
  // A CR at the end of one 64 KiB read and its LF at the start of the next
  // are still one line end: put the END line's CR on each side of the mark.
  const std::string block =
      sectionBlock(sectionBytes("s", zlibCompress("x")), 76, true);
  for (int delta = -2; delta <= 2; ++delta) {
    const std::string filler(65535 + delta - block.size(), 'f');
    const std::string file = filler + "\r\n" + block;
    // The END line's CR LF closes the file.
    ASSERT_EQ(file.size(), size_t(65535 + delta) + 2);
    EXPECT_EQ(frame(file), "== SECTION s\nx\n\n") << delta;
  }
}

// The viewer feeds the file in pieces of its own size; the report must not
// depend on where the pieces end.
TEST(SectionFramer, ReportDoesNotDependOnThePieceSize) {
  std::string file = "junk before\r\n";
  file += sectionBlock(sectionBytes("abc", zlibCompress("abc")), 76, true);
  file += sectionBlock(sectionBytes("x", zlibCompress(std::string(9000, 'x'))));
  file += std::string(kBegin) + "\n" + kEnd + "\n" + kEnd + "\n";
  file += std::string(kBegin) + "\nunterminated";
  const std::string whole = frame(file);
  ASSERT_NE(whole.find("== SECTION x\n"), std::string::npos);
  for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{4096}}) {
    std::string printed;
    OutputWriter out(&printed);
    ReportPrinter printer(out);
    SectionFramer framer("mem.rif", printer);
    for (size_t at = 0; at < file.size(); at += piece) {
      ASSERT_FALSE(
          framer.feed(file.data() + at, std::min(piece, file.size() - at)));
    }
    ASSERT_FALSE(framer.finish());
    ASSERT_FALSE(out.flush());
    EXPECT_EQ(printed, whole) << piece;
  }
}

TEST(FrameSections, ReadFailuresAreReported) {
  // A directory opens but cannot be read.
  const int fd = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::string printed;
  OutputWriter out(&printed);
  ReportPrinter printer(out);
  const Result r = frameSections(fd, "/", printer);
  close(fd);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, Error::Kind::kRead);
  EXPECT_EQ(r->message, "read /: is a directory");
  EXPECT_EQ(r->errnum, EISDIR);
  EXPECT_EQ(printed, "");
}

// A reader from the start reads the whole file whatever the descriptor's
// offset, and leaves the offset alone; one from the offset reads what is
// left. Both report as reading the file at once does, at any piece size.
TEST(FileReader, FromTheStartOrFromTheOffsetAtAnyPieceSize) {
  const std::string file =
      sectionBlock(sectionBytes("a", zlibCompress("one"))) +
      sectionBlock(sectionBytes("b", zlibCompress("two")));
  const int fd = memfd_create("file-reader", 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, file.data(), file.size()),
            static_cast<ssize_t>(file.size()));
  const std::string whole = "== SECTION a\none\n\n== SECTION b\ntwo\n\n";
  for (const size_t piece : {size_t{1}, size_t{5}, size_t{1} << 20}) {
    for (const auto from :
         {FileReader::From::kStart, FileReader::From::kOffset}) {
      const off_t at = from == FileReader::From::kStart
                           ? static_cast<off_t>(file.size())
                           : 0;
      ASSERT_EQ(lseek(fd, at, SEEK_SET), at);
      std::string printed;
      OutputWriter out(&printed);
      ReportPrinter printer(out);
      SectionFramer framer("mem.rif", printer);
      FileReader reader(fd, framer, piece, from);
      ASSERT_FALSE(reader.readAll());
      EXPECT_TRUE(reader.done());
      ASSERT_FALSE(out.flush());
      EXPECT_EQ(printed, whole) << piece;
      // Where kStart left it, or where kOffset read it to.
      EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(file.size()));
    }
  }
  close(fd);
}

}  // namespace
}  // namespace rifcat
