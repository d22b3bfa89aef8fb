// The report that rifcat prints: the texts around each section's content,
// and the consumer that prints them. The browser viewer takes the same texts
// from here, so that both front ends give the same bytes.
#pragma once

#include <string>
#include <string_view>

#include "rifcat/output_writer.h"
#include "rifcat/section_sink.h"

namespace rifcat {

// "== SECTION <name>\n": the name as stored, an empty one included.
std::string reportHeader(std::string_view name);
// After the content of a section that decoded: a line feed and an empty line.
inline constexpr std::string_view kReportTrailer = "\n\n";
// "Error decoding RIF section: <message>\n".
std::string reportFailure(std::string_view message);
// "Error reading RIF file: <message>\n", the last line of a run whose input
// could not be read to its end.
std::string reportReadFailure(std::string_view message);

// Prints each section to `out` as the command line shows it.
class ReportPrinter final : public SectionSink {
 public:
  explicit ReportPrinter(OutputWriter& out) : out_(out) {}
  Result name(std::string_view name) override;
  Result content(std::string_view piece) override;
  Result end(uint64_t contentSize) override;
  Result failed(std::string_view message) override;

 private:
  OutputWriter& out_;
};

}  // namespace rifcat
