// Writes the seed corpus for the fuzz targets: good sections, damaged ones
// and the edge cases of the format, made with the project's own encoder.
//   make-fuzz-corpus DIR   (writes DIR/decode_section, DIR/rif_file,
//                           DIR/framing_seam, DIR/round_trip, DIR/story,
//                           DIR/records, DIR/findings)
#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "section_encoder.h"

namespace {

using rifcat::encodeSectionText;
using rifcat::sectionBlock;
using rifcat::sectionBytes;
using rifcat::zlibCompress;

// Writes `bytes` to `dir`/seed-`index`. The directory must already be there, since opening the
// stream does not make it; binary mode and the string's own length keep zero bytes and CR LF pairs
// as they are.
void put(const std::string& dir, int index, const std::string& bytes) {
  std::ofstream(dir + "/seed-" + std::to_string(index), std::ios::binary)
      << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make-fuzz-corpus DIR\n";
    return 2;
  }
  const std::string root = argv[1];
  // The empty first entry makes the root itself, which has to come before the rest because mkdir
  // makes one level at a time. A directory that already exists stays as it is, so a second run
  // over the same DIR rewrites the seeds in place.
  for (const char* sub :
       {"", "/decode_section", "/rif_file", "/framing_seam", "/round_trip",
        "/story", "/records", "/findings", "/redact"}) {
    mkdir((root + sub).c_str(), 0755);
  }
  const std::string text =
      "interface ether1 link up\n/ip address add address=10.0.0.1/24\n";
  // 200 copies of the 61-byte text are 12,200 bytes, well over the 4096 that the decoding targets
  // pass as their small threshold.
  std::string longText;
  for (int i = 0; i < 200; ++i) longText += text;
  // A zlib stream ends with its Adler-32, high byte first, so flipping the lowest bit of the last
  // byte spoils the checksum alone and leaves the DEFLATE data whole.
  std::string badAdler = zlibCompress(text);
  badAdler.back() ^= 1;
  // The numbers after the data are zlib's level and strategy: level 0 gives stored blocks,
  // strategy 4 fixed Huffman codes, strategy 3 run-length matches. The `fdict` and `window`
  // headers still pass zlib's header check, a multiple of 31 (0x7820 is 992 * 31, 0xF800 is 2048 *
  // 31), so a reader has to look at the dictionary flag or the window size to refuse them. In
  // `reserved`, 0x07 is binary 111: a final block of the reserved type 3. Strings that hold a zero
  // byte are given their length, or they would end at it.
  const std::vector<std::string> decoded = {
      sectionBytes("abc", zlibCompress("abc")),
      sectionBytes("config", zlibCompress(longText, 9)),
      sectionBytes("stored", zlibCompress(text, 0)),
      sectionBytes("fixed", zlibCompress(longText, 6, 4)),
      sectionBytes("rle", zlibCompress(std::string(6000, 'z'), 6, 3)),
      sectionBytes("bad", badAdler),
      sectionBytes("cut", zlibCompress(longText).substr(0, 30)),
      sectionBytes("fdict", std::string("\x78\x20\x00\x00\x00\x01", 6) +
                                zlibCompress("abc").substr(2)),
      sectionBytes(
          "window",
          std::string("\xF8\x00", 2).append(zlibCompress("abc").substr(2))),
      sectionBytes("reserved", "\x78\x9C\x07"),
      sectionBytes("", zlibCompress("")),
      "no zero byte!",
  };
  // One counter numbers the seeds of all the directories, so a directory's numbers can have gaps,
  // but no seed overwrites another of the same run.
  int i = 0;
  // Each entry gives three seeds under one number. The framing_seam seed's first byte is i * 37
  // cut to eight bits: entry 7 gets 259 - 256 = 3.
  for (const std::string& d : decoded) {
    put(root + "/decode_section", i, encodeSectionText(d));
    put(root + "/rif_file", i, sectionBlock(d, 76, i % 2 == 1));
    // The first byte seeds the piece sizes.
    put(root + "/framing_seam", i,
        std::string(1, static_cast<char>(i * 37)) + "junk\n" +
            sectionBlock(d, 76, i % 2 == 1) + sectionBlock(d));
    ++i;
  }
  // These are section text already and do not go through encodeSectionText, so that odd lengths
  // and a leading '-' reach the decoder; the last one is an empty file.
  for (const char* t :
       {"hJ2YAgHnLxkSGAgANFwJ", "AAAA", "////", "-AAA", "A", ""}) {
    put(root + "/decode_section", i++, t);
  }
  // One file with every section in a row, after a line that belongs to none. It ends with an END
  // that has no BEGIN, then a section still open where the file stops, without a line end.
  std::string several = "junk\n";
  for (const std::string& d : decoded) several += sectionBlock(d);
  several +=
      "--END ROUTEROS SUPOUT SECTION\n--BEGIN ROUTEROS SUPOUT SECTION\nopen";
  // Both seeds share a number, so only the second call advances `i`. The framing_seam copy needs a
  // byte in front, since that target takes the first one off as its seed.
  put(root + "/rif_file", i, several);
  put(root + "/framing_seam", i++, "\x05" + several);
  // An empty section with CR LF after BEGIN and no line end at all after END.
  put(root + "/rif_file", i++,
      "--BEGIN ROUTEROS SUPOUT SECTION\r\n--END ROUTEROS SUPOUT SECTION");
  put(root + "/round_trip", i++, std::string("\x06") + longText);
  // The length 1 matters: without it the literal would give an empty string and the leading zero
  // byte would be lost.
  put(root + "/round_trip", i++, std::string("\x00", 1) + text);
  put(root + "/round_trip", i++, std::string("\x2A") + std::string(5000, '\0'));
  // Logs in each of their forms, a clock, an export's header and facts.
  put(root + "/story", i++,
      "                  time: 10:23:45\n                  date: dec/21/2026\n");
  // The dates come with a year first, with a year last, without a year and as a time alone. feb/29
  // has no year and exists only in leap years, so the year a reader fills in decides whether it is
  // a date.
  put(root + "/story", i++,
      "dec/30/2023 23:59:58 system,info rebooted\r\n  and more\r\n\r\n"
      "2024-03-01 08:00:00 dhcp,warning lease\nmar/02 01:02:03 interface,error "
      "down\n10:11:12 system,critical watchdog\nfeb/29 00:00:00 a x\n");
  put(root + "/story", i++,
      "# 2026-12-19 08:00:01 by RouterOS 7.16.2\n# software id = AB-12\n"
      "# model = RB5009\n/interface bridge\nadd name=br1\n");
  put(root + "/story", i++,
      "   uptime: 3d4h\n  version: 7.16.2 (stable)\n  cpu-load: 3%\n");
  // Records in each form; the first byte names the slice size.
  for (const char* records : {
           "\x07Flags: X - disabled, D - dynamic\n #   ADDRESS     NETWORK\n"
           " 0   ;;; defconf\n     10.0.0.1/24 10.0.0.0\n 1 D 10.0.1.1/24 10.0.1.0\n",
           "\x03Flags: D - DYNAMIC; X - DISABLED\nColumns: NAME, TYPE\n#  NAME  TYPE\n"
           ";;; c\n0  e1    ether\n",
           "\x05 0  R name=\"a b\" mtu=1500\n      .x=1 comment=z\n\n 1 X ;;; c\n   n=2\n",
           "\x01  uptime: 3d\n version: 7.1\n   more\n",
           "\x09# 2023-07-21 09:42:42 by RouterOS 7.12\n/ip firewall filter\n"
           "add chain=input \\\n    comment=\"x\\\"y\"\n# note\nset [ find ] !a b\n",
       }) {
    // The records target feeds 1 + first byte % 64 bytes at a time, so the seed that begins with 5
    // is read in slices of 6, which cut through keys, quoted values and continued lines.
    put(root + "/records", i++, records);
  }
  // Files of a few sections (cut at 0x01) with something for each rule.
  put(root + "/findings", i++,
      "  free-memory: 20.0MiB\n total-memory: 256.0MiB\n  cpu-load: 95%\n"
      "  uptime: 25m\n  version: 6.40.1 (stable)\n  bad-blocks: 0.1%\n"
      "\x01jan/02/2025 10:00:00 system,error login failure for user a from "
      "1.2.3.4 via ssh\njan/02/2025 10:01:00 system,critical kernel failure\n"
      "jan/02/2025 10:02:00 interface,info ether1 link down\n"
      "\x01# jan/02/2025 12:00:00 by RouterOS 6.40.1\n/interface bridge\n"
      "add name=b\n/ip dns\nset allow-remote-requests=yes\n/ip socks\n"
      "set enabled=yes\n/system scheduler\nadd on-event=\"/tool fetch "
      "url=x; /import y\"\n/snmp\nset enabled=yes\n");
  // The www row carries the X flag and the ssh row an address, beside telnet and ftp with neither.
  // The findings target gives the two sections to different readers (k % 3 is 0 and 1), so their
  // parts have to be joined again.
  put(root + "/findings", i++,
      "Flags: X - disabled\n #   NAME    PORT ADDRESS\n 0   telnet  23\n"
      " 1   ftp     21\n 2 X www     80\n 3   ssh     22   10.0.0.0/8\n"
      "\x01jan/02/2025 10:00:00 system,error login failure for user a from "
      "1.2.3.4 via ssh\n");
  // Sections for the redaction (cut at 0x01; each piece's first byte
  // names it, the first byte of all the choices).
  put(root + "/redact", i++,
      "\x1f\x00# jan/02/2025 10:00:00 by RouterOS 7.16\n# serial number = "
      "HE01\n/ppp secret\nadd name=bob password=\"a\\\"b\" service=any\n"
      "/interface wireguard\nadd private-key=\"abc\\\n    def\" mtu=1\n"
      "/system script\nadd name=s owner=bob source=\"/tool fetch "
      "password=\\\"p\\\" url=x\"\n/ip address\nadd address=8.8.8.8/24 "
      "comment=4C:5E:0C:11:22:33\n/system identity\nset name=edge\n"
      "\x01\x01jan/02 10:00:00 system,info user bob logged in from 1.2.3.4\n"
      "\x01\x02Flags: X - disabled\n #   NAME  PASSWORD  PROFILE\n"
      " 0   bob   pw        default\n"
      "\x01\x03 0 name=\"bob\" password=two words profile=default\n"
      "\x01\x05authentication-password: abc\n");
  return 0;
}
