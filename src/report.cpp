/*
 * Turns the events of a section's decoding into report text: the free functions build whole lines,
 * LF included, and ReportPrinter writes them and the content to out_, passing its Result back.
 */
#include "report.h"

namespace rifcat {

std::string reportHeader(std::string_view name) {
  std::string line = "== SECTION ";
  line += name;
  line += '\n';
  return line;
}

std::string reportFailure(std::string_view message) {
  std::string line = "Error decoding RIF section: ";
  line += message;
  line += '\n';
  return line;
}

std::string reportReadFailure(std::string_view message) {
  std::string line = "Error reading RIF file: ";
  line += message;
  line += '\n';
  return line;
}

Result ReportPrinter::name(std::string_view name) {
  return out_.write(reportHeader(name));
}

Result ReportPrinter::content(std::string_view piece) {
  return out_.writeLarge(piece);
}

// The size goes unused: the same trailer follows content of any length.
Result ReportPrinter::end(uint64_t /*contentSize*/) {
  return out_.write(kReportTrailer);
}

Result ReportPrinter::failed(std::string_view message) {
  return out_.write(reportFailure(message));
}

}  // namespace rifcat
