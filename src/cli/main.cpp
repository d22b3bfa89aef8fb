// rifcat: prints the sections of a RouterOS support-output file.
#include <unistd.h>

#include "rifcat/cli/command_line.h"
#include "rifcat/cli/output_writer.h"

int main(int argc, char** argv) {
  rifcat::OutputWriter out(STDOUT_FILENO);
  return rifcat::runCommandLine(argc, argv, out);
}
