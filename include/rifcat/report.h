// The texts of the report that rifcat prints around each section's content.
// The command line's printer (rifcat/cli/report_printer.h) and the browser
// viewer take them from here, so that both front ends give the same bytes.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace rifcat
