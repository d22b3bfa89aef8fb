// Writes a file whose sections are logs, for measuring the viewer's story:
// ENTRIES entries in all over SECTIONS log sections, in every time form,
// with every severity and a line that goes on now and then, over about a
// year before the clock; then a /system clock print and a /system resource
// print.
//   make-log FILE ENTRIES SECTIONS
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "section_encoder.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make-log FILE ENTRIES SECTIONS\n";
    return 2;
  }
  const long entries = std::strtol(argv[2], nullptr, 10);
  const long sections = std::strtol(argv[3], nullptr, 10);
  if (entries < 0 || sections < 1) {
    std::cerr << "make-log: ENTRIES must not be negative, SECTIONS must be "
                 "positive\n";
    return 2;
  }
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr",
                                        "may", "jun", "jul", "aug",
                                        "sep", "oct", "nov", "dec"};
  static const char* const kTopics[] = {
      "system,info",         "interface,info",    "dhcp,info",  "firewall,info",
      "system,info,account", "interface,warning", "dhcp,error", "ospf,debug",
      "system,critical",     "wireless,info"};
  std::ofstream out(argv[1], std::ios::binary);
  unsigned long long seed = 88172645463325252ull;
  const auto next = [&seed]() {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (long s = 0; s < sections; ++s) {
    std::string content;
    const long from = entries * s / sections;
    const long to = entries * (s + 1) / sections;
    for (long i = from; i < to; ++i) {
      // About a year of entries, in order, before the clock (dec/21/2026).
      const long day = i * 355 / (entries ? entries : 1);
      const int month = static_cast<int>(day / 30 % 12);
      const int date = static_cast<int>(day % 28 + 1);
      char stamp[40];
      const unsigned long long r = next();
      const int h = static_cast<int>(r % 24), m = static_cast<int>(r / 24 % 60),
                sec = static_cast<int>(r / 1440 % 60);
      if (i % 50 == 0) {
        std::snprintf(stamp, sizeof stamp, "2026-%02d-%02d %02d:%02d:%02d",
                      month + 1, date, h, m, sec);
      } else {
        std::snprintf(stamp, sizeof stamp, "%s/%02d %02d:%02d:%02d",
                      kMonths[month], date, h, m, sec);
      }
      content += stamp;
      content += ' ';
      content += kTopics[r / 86400 % 10];
      content += " entry " + std::to_string(i) + " from 10.0.0." +
                 std::to_string(r % 250) + " on ether" +
                 std::to_string(r % 8 + 1) + "\n";
      if (i % 97 == 0) content += "  which goes on here\n";
    }
    out << rifcat::sectionBlock(
        rifcat::sectionBytes("log print", rifcat::zlibCompress(content)));
  }
  out << rifcat::sectionBlock(rifcat::sectionBytes(
      "system clock print",
      rifcat::zlibCompress("                  time: 23:00:00\n                 "
                           " date: dec/21/2026\n")));
  out << rifcat::sectionBlock(rifcat::sectionBytes(
      "system resource print",
      rifcat::zlibCompress("                   uptime: 3d4h12m51s\n            "
                           "      version: 7.16.2 (stable)\n")));
  out.close();
  if (!out) {
    std::cerr << "make-log: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
