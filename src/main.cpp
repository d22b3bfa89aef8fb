// rifcat: prints the sections of a RouterOS support-output file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "errno_text.h"
#include "error.h"
#include "framing.h"
#include "output_writer.h"
#include "report.h"

namespace {

using rifcat::Error;
using rifcat::OutputWriter;
using rifcat::Result;

// Flushes standard output and ends the process. A write failure can only be
// told on standard error, and it makes the status 1.
[[noreturn]] void finish(OutputWriter& out, int status, Result failure = {}) {
  if (!failure || failure->kind != Error::Kind::kWrite) {
    if (Result r = out.flush()) failure = r;
  }
  if (failure && failure->kind == Error::Kind::kWrite) {
    const std::string line = "Error writing output: " + failure->message + "\n";
    [[maybe_unused]] const ssize_t ignored =
        ::write(STDERR_FILENO, line.data(), line.size());
    std::exit(1);
  }
  std::exit(status);
}

// The usage line names the program as it was started: argument zero with
// backslashes taken as slashes, after its last slash.
[[noreturn]] void printHelp(OutputWriter& out, const char* argv0) {
  std::string fullPath = argv0 == nullptr ? "rifcat" : argv0;
  for (char& c : fullPath) {
    if (c == '\\') c = '/';
  }
  const size_t slash = fullPath.rfind('/');
  const std::string exe =
      slash == std::string::npos ? fullPath : fullPath.substr(slash + 1);
  finish(out, 1, out.write("Usage: " + exe + " /path/to/supout.rif\n"));
}

// A bigger pipe buffer lets large reports through in fewer, cheaper writes.
// Where the system refuses, the default size serves as well.
void growPipe(int fd) {
  constexpr int kPipeSize = 1 << 20;
  const int size = fcntl(fd, F_GETPIPE_SZ);  // fails unless fd is a pipe
  if (size > 0 && size < kPipeSize) {
    fcntl(fd, F_SETPIPE_SZ, kPipeSize);
  }
}

}  // namespace

int main(int argc, char** argv) {
  OutputWriter out(STDOUT_FILENO);
  if (argc != 2 || argv[1][0] == '\0') {
    printHelp(out, argc > 0 ? argv[0] : nullptr);
  }
  const std::string_view filename = argv[1];
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    finish(out, 1,
           out.write("Error opening RIF file: open " + std::string(filename) +
                     ": " + rifcat::errnoText(err) + "\n"));
  }
  growPipe(STDOUT_FILENO);
  rifcat::ReportPrinter printer(out);
  Result r = rifcat::frameSections(fd, filename, printer);
  close(fd);
  if (r && r->kind == Error::Kind::kRead) {
    finish(out, 1, out.write(rifcat::reportReadFailure(r->message)));
  }
  finish(out, r ? 1 : 0, r);
}
