/*
 * Turns section events into report text, handing the writer's errors back unchanged.
 */
#include "rifcat/cli/report_printer.h"

#include "rifcat/report.h"

namespace rifcat {

Result ReportPrinter::name(std::string_view name) {
  return out_.write(reportHeader(name));
}

Result ReportPrinter::content(std::string_view piece) {
  // Pieces of 128 KiB or more bypass the buffer, flushed first to keep order.
  return out_.writeLarge(piece);
}

Result ReportPrinter::end(uint64_t /*contentSize*/) {
  return out_.write(kReportTrailer);
}

Result ReportPrinter::failed(std::string_view message) {
  return out_.write(reportFailure(message));
}

}  // namespace rifcat
