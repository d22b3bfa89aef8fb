// Micro-benchmarks: the section text decoding (bytes of text per second),
// the framing loop alone (bytes of file per second), and the records of
// print output (bytes of text per second), a table and a detail listing.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <string>

#include "print_output.h"
#include "rifcat/cli/report_printer.h"
#include "rifcat/records.h"
#include "rifcat/run.h"
#include "section_decoder.h"
#include "section_encoder.h"

namespace {

std::string randomBytes(size_t n) {
  std::mt19937 rng(42);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

void BM_DecodeSectionText(benchmark::State& state) {
  const std::string text =
      rifcat::encodeSectionText(randomBytes(state.range(0)));
  rifcat::ByteBuffer out;
  for (auto _ : state) {
    if (!rifcat::decodeSectionText(text, out)) state.SkipWithError("no memory");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeSectionText)->Arg(1 << 16)->Arg(8 << 20);

// 76-character lines with a BEGIN line every 1 MiB and no END line, so the
// loop reads, splits and gathers everything and decodes nothing.
void BM_Framing(benchmark::State& state) {
  const std::string line = rifcat::encodeSectionText(randomBytes(57)) + "\n";
  std::string file;
  while (file.size() < (size_t{64} << 20)) {
    if (file.size() % (1 << 20) < line.size()) {
      file += "--BEGIN ROUTEROS SUPOUT SECTION\n";
    }
    file += line;
  }
  const int fd = memfd_create("bench", 0);
  if (write(fd, file.data(), file.size()) !=
      static_cast<ssize_t>(file.size())) {
    state.SkipWithError("write failed");
  }
  std::string sink;
  rifcat::OutputWriter out(&sink);
  rifcat::ReportPrinter printer(out);
  for (auto _ : state) {
    lseek(fd, 0, SEEK_SET);
    benchmark::DoNotOptimize(rifcat::frameSections(fd, "bench", printer));
  }
  close(fd);
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_Framing)->Unit(benchmark::kMillisecond);

void BM_ReadRecords(benchmark::State& state) {
  // About 50 MiB of a table, of the same interfaces printed in detail, or
  // of an export.
  const size_t bytes = size_t{50} << 20;
  const std::string text =
      state.range(0) == 2 ? rifcat::exportOutput(bytes)
                          : rifcat::printOutput(bytes, state.range(0) == 1);
  size_t records = 0;
  for (auto _ : state) {
    const rifcat::Records r = rifcat::readRecords(text);
    records = r.records.size();
    benchmark::DoNotOptimize(r.records.data());
  }
  state.counters["records"] = static_cast<double>(records);
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadRecords)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
