// Any file must give the same report framed in two ways: whole, with each
// section decoded at once; and in pieces whose sizes come from the input,
// each section's text handed out of the framing loop and decoded apart,
// round robin by one of three decoders of their own, the results put back
// in file order. The viewer's pool of decoding engines works the second way,
// and the third: each section's text handed on in pieces while it is framed
// and decoded as they come (SectionStream). The first byte of the input
// seeds the piece sizes; the rest is the file.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "rifcat/cli/report_printer.h"
#include "rifcat/report.h"
#include "rifcat/run.h"

namespace {

using rifcat::DecodeOptions;
using rifcat::Result;

// A small threshold, so the two-pass path is reached by small inputs.
const DecodeOptions kOptions{4096};

class TextCollector final : public rifcat::SectionTextSink {
 public:
  Result sectionText(std::string_view text) override {
    texts.emplace_back(text);
    return {};
  }
  std::vector<std::string> texts;
};

// What the command line would print, with the last line of a run that
// stopped.
std::string withStop(std::string printed, const Result& r) {
  if (r) printed += rifcat::reportReadFailure(r->message);
  return printed;
}

std::string whole(std::string_view file) {
  std::string printed;
  rifcat::OutputWriter out(&printed);
  rifcat::ReportPrinter printer(out);
  rifcat::SectionFramer framer("fuzz.rif", printer, kOptions);
  Result r = framer.feed(file.data(), file.size());
  if (!r) r = framer.finish();
  if (out.flush()) std::abort();
  return withStop(printed, r);
}

std::string apart(std::string_view file, uint8_t seed) {
  TextCollector collector;
  rifcat::SectionFramer framer("fuzz.rif", collector);
  uint32_t state = seed * 2654435761U + 1;
  Result r;
  for (size_t at = 0; at < file.size() && !r;) {
    state = state * 1103515245U + 12345U;
    const size_t piece =
        std::min<size_t>(file.size() - at, 1 + (state >> 16) % 97);
    r = framer.feed(file.data() + at, piece);
    at += piece;
  }
  if (!r) r = framer.finish();
  std::string printed;
  rifcat::OutputWriter out(&printed);
  rifcat::ReportPrinter printer(out);
  std::array<rifcat::DecodeScratch, 3> decoders;
  for (size_t i = 0; i < collector.texts.size(); ++i) {
    if (rifcat::decodeAndReport(collector.texts[i], printer, decoders[i % 3],
                                kOptions)) {
      std::abort();
    }
  }
  if (out.flush()) std::abort();
  return withStop(printed, r);
}

// Decodes each section as its pieces come, into `printer`.
class Streamer final : public rifcat::SectionTextSink {
 public:
  explicit Streamer(rifcat::ReportPrinter& printer) : printer_(printer) {}
  Result sectionPiece(std::string_view text) override {
    if (!stream_.add(text.data(), text.size(), kOptions)) std::abort();
    return {};
  }
  Result sectionText(std::string_view text) override {
    return stream_.finish(text.data(), text.size(), printer_, scratch_,
                          kOptions);
  }
  Result sectionDropped() override {
    stream_.drop();
    return {};
  }

 private:
  rifcat::ReportPrinter& printer_;
  rifcat::SectionStream stream_;
  rifcat::DecodeScratch scratch_;
};

std::string streamed(std::string_view file, uint8_t seed) {
  std::string printed;
  rifcat::OutputWriter out(&printed);
  rifcat::ReportPrinter printer(out);
  Streamer streamer(printer);
  rifcat::SectionFramer framer("fuzz.rif", streamer, 1 + seed % 61);
  Result r = framer.feed(file.data(), file.size());
  if (!r) r = framer.finish();
  if (out.flush()) std::abort();
  return withStop(printed, r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1,
                              size - 1);
  const std::string once = whole(file);
  if (once != apart(file, data[0])) std::abort();
  if (once != streamed(file, data[0])) std::abort();
  return 0;
}
