// Arbitrary section text through mikrotikDecode, once with the content held
// in memory and once with a threshold of a few KiB so that the two-pass path
// runs too. Both must print the same bytes and return the same result; and
// the text decoded where it lies must give the same report.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rifcat/cli/report_printer.h"
#include "section_decoder.h"

namespace {

std::string decode(std::string_view text, size_t threshold) {
  std::string printed;
  rifcat::OutputWriter out(&printed);
  rifcat::ReportPrinter printer(out);
  rifcat::DecodeScratch scratch;
  const rifcat::Result r =
      rifcat::mikrotikDecode(text, printer, scratch, {threshold});
  if (out.flush()) std::abort();
  if (r) {
    if (r->kind != rifcat::Error::Kind::kSection) std::abort();
    printed += "\nERROR " + r->message;
  }
  return printed;
}

// The report of `text` decoded where it lies, as the viewer's decoding
// engines do, against the same decoded from a view.
void checkInPlace(std::string_view text) {
  std::string reports[2];
  for (int inPlace = 0; inPlace < 2; ++inPlace) {
    rifcat::OutputWriter out(&reports[inPlace]);
    rifcat::ReportPrinter printer(out);
    rifcat::DecodeScratch scratch;
    std::string copy(text);
    copy.resize(rifcat::inPlaceRoom(text.size()));
    const rifcat::Result r =
        inPlace ? rifcat::decodeAndReportInPlace(copy.data(), text.size(),
                                                 printer, scratch, {4096})
                : rifcat::decodeAndReport(text, printer, scratch, {4096});
    if (r || out.flush()) std::abort();
  }
  if (reports[0] != reports[1]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (decode(text, rifcat::kStreamThreshold) != decode(text, 4096))
    std::abort();
  checkInPlace(text);
  return 0;
}
