// Writes a support file holding one section of GIB GiB of zeros (or, as
// "600M", of so many MiB), which compresses about a thousand times, without
// ever holding the content.
//   make-bomb FILE [GIB | MIB"M"]
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "section_encoder.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: make-bomb FILE [GIB | MIBM]\n";
    return 2;
  }
  char* unit = nullptr;
  const unsigned long long count =
      argc > 2 ? std::strtoull(argv[2], &unit, 10) : 4;
  const bool mib = unit != nullptr && *unit == 'M';
  const size_t piece = size_t{1} << 20;
  const std::vector<unsigned char> zeros(piece, 0);
  z_stream zs{};
  deflateInit(&zs, 9);
  std::string stream;
  std::vector<unsigned char> out(piece);
  uLong adler = adler32(0, nullptr, 0);
  const unsigned long long pieces = mib ? count : count << 10;
  for (unsigned long long i = 0; i < pieces; ++i) {
    adler = adler32_z(adler, zeros.data(), piece);
    zs.next_in = const_cast<unsigned char*>(zeros.data());
    zs.avail_in = static_cast<uInt>(piece);
    const int flush = i + 1 == pieces ? Z_FINISH : Z_NO_FLUSH;
    do {
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(out.size());
      deflate(&zs, flush);
      stream.append(reinterpret_cast<char*>(out.data()),
                    out.size() - zs.avail_out);
    } while (zs.avail_out == 0);
  }
  deflateEnd(&zs);
  // deflate wrote its own zlib header and Adler-32 already.
  (void)adler;
  std::ofstream(argv[1], std::ios::binary)
      << rifcat::sectionBlock(rifcat::sectionBytes("zeros", stream));
  std::cout << "wrote " << argv[1] << ": " << count << (mib ? " MiB" : " GiB")
            << " of zeros in " << stream.size() << " compressed bytes\n";
  return 0;
}
