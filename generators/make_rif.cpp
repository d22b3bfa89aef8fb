// Writes a support file of the sections given as text files, for tests
// that need a file of their own: each NAME a section's name, each TEXT the
// path of its content.
//   make-rif FILE NAME TEXT [NAME TEXT]...
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "section_encoder.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::cerr << "usage: make-rif FILE NAME TEXT [NAME TEXT]...\n";
    return 2;
  }
  std::string out;
  for (int k = 2; k + 1 < argc; k += 2) {
    std::ifstream in(argv[k + 1], std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
      std::cerr << "cannot read " << argv[k + 1] << "\n";
      return 1;
    }
    out += rifcat::sectionBlock(
        rifcat::sectionBytes(argv[k], rifcat::zlibCompress(content)));
  }
  std::ofstream file(argv[1], std::ios::binary);
  file << out;
  if (!file.flush()) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
