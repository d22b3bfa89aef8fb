// The consumer that prints each section as the command line shows it, with
// the report's texts (rifcat/report.h). The Python module's report() and
// the tests, fuzzers and benchmarks of the command line's bytes print
// through it too.
#pragma once

#include <cstdint>
#include <string_view>

#include "rifcat/cli/output_writer.h"
#include "rifcat/error.h"
#include "rifcat/section_sink.h"

namespace rifcat {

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
