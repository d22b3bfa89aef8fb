// Writes the benchmark data from a fixed seed:
//   DIR/large.rif       about 256 MiB of content in 19 sections (LF)
//   DIR/large-crlf.rif  the same sections with CR LF line ends
//   DIR/large-changed.rif  large.rif with ten lines of its largest section
//                       changed, to compare with it
//   DIR/large.streams   the same zlib streams, each after its 8-byte length
//                       (little-endian), for bench/zlib-floor
// With --quick everything is 16 times smaller. Prints the largest sum over
// the sections of text, decoded bytes and content, the figure the tool's
// peak memory is compared with.
//   make-large DIR [--quick]
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "section_encoder.h"

namespace {

// Makes up router-like sections in memory, compresses each one and writes the same set out in
// several forms. main walks a table of sections in order: a generator makes the content,
// zlibCompress packs it, and sectionBytes and sectionBlock wrap the stream, which also goes
// unwrapped to the streams file. The generators share one random engine, passed by reference, so
// what a section holds depends on the draws made before it. Each generator returns exactly the
// number of bytes asked for. The framed files grow in strings and are written after the loop,
// while the streams file is written as the loop runs.
constexpr const char* kInterfaces[] = {
    "ether1",       "ether2",       "ether3",     "ether4",     "ether5",
    "sfp-sfpplus1", "sfp-sfpplus2", "bridge-lan", "wlan1",      "wlan2",
    "vlan10",       "vlan20",       "vlan100",    "pppoe-out1", "wg0",
    "gre-tunnel1",  "bond1",        "lo"};
constexpr const char* kTopics[] = {
    "system,info",    "interface,info",        "dhcp,info",
    "firewall,info",  "wireless,info",         "ospf,info",
    "bgp,info",       "system,error,critical", "account,info",
    "script,warning", "pppoe,ppp,info",        "dns,debug"};
constexpr const char* kMessages[] = {
    "link up (speed 1G, full duplex)",
    "link down",
    "assigned address to client",
    "deassigned address from client",
    "input: in:ether1 out:(unknown 0), connection-state:new proto TCP (SYN)",
    "forward: in:bridge-lan out:pppoe-out1, proto UDP",
    "connected, signal strength -61",
    "disconnected, received deauth: sending station leaving",
    "neighbor state change to Full",
    "session established",
    "hold timer expired",
    "user admin logged in via ssh",
    "user admin logged out",
    "script run error",
    "query timed out",
    "authenticated",
    "could not resolve dns name"};
constexpr const char* kCommands[] = {"add", "set", "remove", "enable",
                                     "disable"};
constexpr const char* kPaths[] = {"/ip firewall filter",
                                  "/ip firewall nat",
                                  "/ip address",
                                  "/ip route",
                                  "/interface vlan",
                                  "/interface bridge port",
                                  "/ip dhcp-server lease",
                                  "/queue simple",
                                  "/routing ospf interface-template",
                                  "/ip firewall address-list"};
constexpr const char* kActions[] = {"accept",  "drop",       "reject",
                                    "jump",    "masquerade", "dst-nat",
                                    "src-nat", "log",        "passthrough"};

// N is deduced from the array, so a table can grow without a count to keep in step. Each call
// takes one draw; a table that changes length still changes the data, since the same draw then
// picks another entry.
template <size_t N>
const char* pick(std::mt19937& rng, const char* const (&table)[N]) {
  return table[rng() % N];
}

// The first two parts take few values (10 to 12 and 0 to 7), so address prefixes repeat. The last
// part runs from 1 to 254 and is never 0 or 255.
std::string ip(std::mt19937& rng) {
  return std::to_string(10 + rng() % 3) + "." + std::to_string(rng() % 8) +
         "." + std::to_string(rng() % 256) + "." +
         std::to_string(1 + rng() % 254);
}

// A log: timestamps, topics, interfaces, addresses.
std::string makeLog(size_t size, std::mt19937& rng) {
  std::string s;
  // The loop may pass `size` by part of one line. The longest line these tables can give is well
  // under 256 bytes, so the string does not reallocate.
  s.reserve(size + 256);
  unsigned t = 8 * 3600;
  char stamp[32];
  while (s.size() < size) {
    // Steps of 0 to 4 seconds keep the times in order and let neighbouring lines share one.
    t += rng() % 5;
    // The fields are cut from one count of seconds: t = 90000 is one day and 3600 seconds, so it
    // prints "dec/02 01:00:00 ". The day returns to 01 after 28.
    std::snprintf(stamp, sizeof stamp, "dec/%02u %02u:%02u:%02u ",
                  1 + (t / 86400) % 28, (t / 3600) % 24, (t / 60) % 60, t % 60);
    s += stamp;
    s += pick(rng, kTopics);
    s += ' ';
    s += pick(rng, kInterfaces);
    s += ' ';
    s += pick(rng, kMessages);
    if (rng() % 2 == 0) {
      s += ' ';
      s += ip(rng);
      s += ':';
      s += std::to_string(rng() % 65536);
      s += "->";
      s += ip(rng);
    }
    s += '\n';
  }
  // Cuts the overshoot to give the exact size, so the last line may end anywhere and lack its
  // newline.
  s.resize(size);
  return s;
}

// A configuration export: sections of add/set lines with parameters.
std::string makeExport(size_t size, std::mt19937& rng) {
  std::string s;
  s.reserve(size + 256);
  // The header goes in before any size check. A section smaller than its 42 bytes skips the loop
  // and is just the start of this line.
  s += "# dec/21/2026 09:12:44 by RouterOS 7.16.2\n";
  while (s.size() < size) {
    s += pick(rng, kPaths);
    s += '\n';
    const unsigned lines = 1 + rng() % 40;
    // The size is tested here too, or a group of up to 40 lines could run far past `size` and the
    // reserved room.
    for (unsigned i = 0; i < lines && s.size() < size; ++i) {
      s += pick(rng, kCommands);
      s += " action=";
      s += pick(rng, kActions);
      s += " chain=";
      // The three chains are equally likely: a third go to "forward", and the second draw halves
      // the other two thirds. That second draw is made only when the first is not 0.
      s += (rng() % 3 == 0) ? "forward" : (rng() % 2 ? "input" : "srcnat");
      s += " src-address=";
      s += ip(rng);
      if (rng() % 3 == 0) {
        s += " in-interface=";
        s += pick(rng, kInterfaces);
      }
      if (rng() % 4 == 0) {
        s += " comment=\"rule ";
        s += std::to_string(rng() % 10000);
        s += '"';
      }
      s += '\n';
    }
  }
  s.resize(size);
  return s;
}

// Binary-like data that compress poorly: random words with a little
// structure, like a packet capture or a flash dump.
std::string makeBinary(size_t size, std::mt19937& rng) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; i += 4) {
    // In each 64 bytes the first two words follow the offset and the other 14 are random. At i =
    // 64 the word is 0x45000040. The random engine is not advanced for the patterned words.
    const uint32_t v =
        (i % 64 < 8) ? uint32_t(0x45000000 | (i & 0xFFFF)) : rng();
    // The last word is cut to what is left, so a size that is not a multiple of 4 stays within the
    // string: with size 10, the step at i = 8 copies 2 bytes.
    std::memcpy(&s[i], &v, std::min<size_t>(4, size - i));
  }
  return s;
}

// One row of the table in main. `mib` is the content size before --quick scales it, and `width`
// goes to sectionBlock as the line length of the encoded text.
struct Section {
  const char* name;
  double mib;
  char kind;  // 'l' log, 'e' export, 'b' binary
  size_t width;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: make-large DIR [--quick]\n";
    return 2;
  }
  const std::string dir = argv[1];
  const bool quick = argc > 2 && std::strcmp(argv[2], "--quick") == 0;
  const double scale = quick ? 1.0 / 16 : 1.0;
  const Section sections[] = {
      {"log print", 48, 'l', 76},
      {"export verbose", 40, 'e', 76},
      {"system history", 32, 'l', 76},
      {"ip firewall connection print", 28, 'e', 76},
      {"interface print stats", 24, 'l', 76},
      {"ip route print detail", 20, 'e', 76},
      {"flash dump", 16, 'b', 76},
      {"ip dhcp-server lease print", 12, 'e', 76},
      {"packet sniffer", 10, 'b', 76},
      {"routing ospf lsa print", 8, 'l', 76},
      {"queue tree print", 6, 'e', 76},
      {"ip dns cache print", 4, 'l', 76},
      {"interface bridge host print", 3, 'e', 76},
      {"system script print", 2, 'e', 0},  // all on one line
      {"ip neighbor print", 1, 'l', 76},
      {"user print", 0.5, 'e', 76},
      {"system package print", 0.1, 'e', 76},
      {"system identity print", 0.000025, 'e', 76},
      {"system clock print", 0.0002, 'l', 76},
  };
  // One engine serves the whole table, so adding, moving or resizing a row changes the content of
  // the rows after it, and results measured on older data no longer compare.
  std::mt19937 rng(20261221);
  std::string lf;
  std::string crlf;
  std::string changed;
  std::ofstream streams(dir + "/large.streams", std::ios::binary);
  size_t total = 0;
  size_t largest = 0;
  for (const Section& s : sections) {
    // The fraction is dropped: 0.000025 MiB is 26.2 bytes and gives 26, or 1 with --quick.
    const auto size = static_cast<size_t>(s.mib * scale * (1 << 20));
    const std::string content = s.kind == 'l'   ? makeLog(size, rng)
                                : s.kind == 'e' ? makeExport(size, rng)
                                                : makeBinary(size, rng);
    const std::string stream = rifcat::zlibCompress(content, 6);
    // A fixed 64-bit type makes the prefix 8 bytes, written as it lies in memory, which is how
    // forEachStream copies it back.
    const uint64_t length = stream.size();
    streams.write(reinterpret_cast<const char*>(&length), sizeof length);
    streams.write(stream.data(), static_cast<std::streamsize>(stream.size()));
    // Built once and framed again below, so the LF and CR LF files carry the same compressed bytes
    // and differ only in line ends.
    const std::string bytes = rifcat::sectionBytes(s.name, stream);
    lf += rifcat::sectionBlock(bytes, s.width, false);
    // Compares addresses to find the first row, so the loop must take `s` by reference and the
    // largest section must stay at the front of the table.
    if (&s == &sections[0]) {
      // Ten lines spread over the section, each replaced by one of its own.
      std::string other = content;
      for (int k = 1; k <= 10; ++k) {
        // Goes to k elevenths of the section and then to the start of the next line. A full line
        // must follow the tenth point: if no newline were found, npos + 1 would wrap to 0 and the
        // first line would be replaced. This section is 48 MiB, or 3 MiB with --quick.
        const size_t at = other.find('\n', other.size() / 11 * k) + 1;
        const size_t end = other.find('\n', at);
        // The newline at `end` is outside the range, so the line count stays the same. The length
        // may change, which is why each round takes the size anew.
        other.replace(at, end - at, "a line changed for the comparison " + std::to_string(k));
      }
      changed += rifcat::sectionBlock(
          rifcat::sectionBytes(s.name, rifcat::zlibCompress(other, 6)), s.width, false);
    } else {
      changed += rifcat::sectionBlock(bytes, s.width, false);
    }
    crlf += rifcat::sectionBlock(bytes, s.width, true);
    // Three bytes become four characters and a partial group counts as whole: 10 bytes give 12 / 3
    // * 4 = 16. Line ends and the BEGIN and END lines are not counted.
    const size_t text = (bytes.size() + 2) / 3 * 4;
    const size_t sum = text + bytes.size() + content.size();
    // Keeps the maximum over single sections, not a running sum, since the figure stands for one
    // section held in its three forms at once.
    largest = std::max(largest, sum);
    total += content.size();
    std::printf(
        "%-32s content %10zu  compressed %9zu  ratio %5.2f\n", s.name,
        content.size(), stream.size(),
        stream.empty() ? 0.0 : double(content.size()) / double(stream.size()));
  }
  // Each temporary stream is closed at the end of its statement. Binary mode keeps the line ends
  // just as sectionBlock made them.
  std::ofstream(dir + "/large.rif", std::ios::binary) << lf;
  std::ofstream(dir + "/large-crlf.rif", std::ios::binary) << crlf;
  std::ofstream(dir + "/large-changed.rif", std::ios::binary) << changed;
  std::printf(
      "total content %zu bytes; largest text+decoded+content %zu bytes\n",
      total, largest);
  std::ofstream(dir + "/largest-sum") << largest << "\n";
  std::ofstream(dir + "/total-content") << total << "\n";
  return 0;
}
