// The command line itself, apart from main(), so that another front end
// (the Python module's `python3 -m rifcat`) runs exactly the same program.
#pragma once

#include "rifcat/cli/output_writer.h"

namespace rifcat {

// Runs `rifcat FILE` for the arguments as main() receives them, printing
// through `out`, which is flushed before it returns. Returns the exit
// status. A write failure is told on standard error and makes it 1.
int runCommandLine(int argc, const char* const* argv, OutputWriter& out);

}  // namespace rifcat
