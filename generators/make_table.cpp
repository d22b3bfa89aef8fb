// Writes a file of one section, "interface print", of about MIB MiB of a
// v6 table (or, with "detail", a detail listing), for measuring the records.
//   make-table FILE MIB [detail]
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "print_output.h"
#include "section_encoder.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: make-table FILE MIB [detail]\n";
    return 2;
  }
  const size_t mib = std::strtoul(argv[2], nullptr, 10);
  const bool detail = argc == 4 && std::string(argv[3]) == "detail";
  const std::string text = rifcat::printOutput(mib << 20, detail);
  std::ofstream out(argv[1], std::ios::binary);
  out << rifcat::sectionBlock(rifcat::sectionBytes("interface print", rifcat::zlibCompress(text)));
  if (!out.flush()) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
