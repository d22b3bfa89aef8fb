// Arbitrary bytes as a section's content, compressed by zlib (at a level
// and strategy taken from the input) and as stored blocks, must come back
// byte for byte.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "rifcat/cli/report_printer.h"
#include "section_decoder.h"
#include "section_encoder.h"

namespace {

void expectRoundTrip(const std::string& stream, const std::string& content) {
  const std::string text =
      rifcat::encodeSectionText(rifcat::sectionBytes("fuzz", stream));
  for (size_t threshold : {rifcat::kStreamThreshold, size_t{1024}}) {
    std::string printed;
    rifcat::OutputWriter out(&printed);
    rifcat::ReportPrinter printer(out);
    rifcat::DecodeScratch scratch;
    if (rifcat::mikrotikDecode(text, printer, scratch, {threshold}) ||
        out.flush()) {
      std::abort();
    }
    if (printed != "== SECTION fuzz\n" + content + "\n\n") std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int level = data[0] % 10;
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY,
                            Z_RLE, Z_FIXED};
  const int strategy = strategies[(data[0] / 10) % 5];
  const std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);
  expectRoundTrip(rifcat::zlibCompress(content, level, strategy), content);
  expectRoundTrip(rifcat::zlibCompress(content, 0), content);
  return 0;
}
