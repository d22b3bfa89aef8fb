// Writes a file of N small sections, for measuring how the viewer's cost
// grows with the number of sections: each holds one short log line and is
// named "section <i>".
//   make-many-sections FILE N
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "section_encoder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make-many-sections FILE N\n";
    return 2;
  }
  const long count = std::strtol(argv[2], nullptr, 10);
  if (count < 0) {
    std::cerr << "make-many-sections: N must not be negative\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  std::string block;
  for (long i = 0; i < count; ++i) {
    const std::string content =
        "dec/21 08:10:00 system,info line " + std::to_string(i) + "\n";
    block = rifcat::sectionBlock(rifcat::sectionBytes(
        "section " + std::to_string(i), rifcat::zlibCompress(content)));
    out << block;
  }
  out.close();
  if (!out) {
    std::cerr << "make-many-sections: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
