// An arbitrary file through the framing loop, read from a memory file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "rifcat/cli/report_printer.h"
#include "rifcat/run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("rif", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
  if (pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  if (lseek(fd, 0, SEEK_SET) != 0) std::abort();
  std::string printed;
  rifcat::OutputWriter out(&printed);
  rifcat::ReportPrinter printer(out);
  // A small threshold, so the two-pass path is reached by small inputs.
  const rifcat::Result r =
      rifcat::frameSections(fd, "fuzz.rif", printer, {4096});
  if (r || out.flush()) std::abort();
  return 0;
}
