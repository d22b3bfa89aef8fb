#include "rifcat/cli/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "rifcat/cli/report_printer.h"
#include "rifcat/error.h"
#include "rifcat/report.h"
#include "rifcat/run.h"

namespace rifcat {

namespace {

// Flushes standard output and gives the exit status. A write failure can
// only be told on standard error, and it makes the status 1.
int finish(OutputWriter& out, int status, Result failure = {}) {
  if (!failure || failure->kind != Error::Kind::kWrite) {
    if (Result r = out.flush()) failure = r;
  }
  if (failure && failure->kind == Error::Kind::kWrite) {
    const std::string line = "Error writing output: " + failure->message + "\n";
    [[maybe_unused]] const ssize_t ignored =
        ::write(STDERR_FILENO, line.data(), line.size());
    return 1;
  }
  return status;
}

// The usage line names the program as it was started: argument zero with
// backslashes taken as slashes, after its last slash.
int printHelp(OutputWriter& out, const char* argv0) {
  std::string fullPath = argv0 == nullptr ? "rifcat" : argv0;
  for (char& c : fullPath) {
    if (c == '\\') c = '/';
  }
  const size_t slash = fullPath.rfind('/');
  const std::string exe =
      slash == std::string::npos ? fullPath : fullPath.substr(slash + 1);
  return finish(out, 1, out.write("Usage: " + exe + " /path/to/supout.rif\n"));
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

int runCommandLine(int argc, const char* const* argv, OutputWriter& out) {
  if (argc != 2 || argv[1][0] == '\0') {
    return printHelp(out, argc > 0 ? argv[0] : nullptr);
  }
  const std::string_view filename = argv[1];
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    return finish(
        out, 1,
        out.write("Error opening RIF file: open " + std::string(filename) +
                  ": " + errnoText(err) + "\n"));
  }
  growPipe(STDOUT_FILENO);
  ReportPrinter printer(out);
  Result r = frameSections(fd, filename, printer);
  close(fd);
  if (r && r->kind == Error::Kind::kRead) {
    return finish(out, 1, out.write(reportReadFailure(r->message)));
  }
  return finish(out, r ? 1 : 0, r);
}

}  // namespace rifcat
