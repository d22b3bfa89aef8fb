// Writes the files that the browser tests open in the viewer, each to be
// compared with what the native binary prints for it: every failure message,
// damaged streams and headers, CR LF, a stray END, a line over 64 KiB, an
// unterminated last section, names and content that are not UTF-8, content
// over the streaming threshold, and files that hold no section at all; and
// two files to compare, compare-a.rif and compare-b.rif, and two whose
// one section has too little in common for a line diff.
// DIR/LIST names them all, one a line.
//   make-web-cases DIR
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "section_encoder.h"

namespace {

using rifcat::encodeSectionText;
using rifcat::sectionBlock;
using rifcat::sectionBytes;
using rifcat::zlibCompress;

const std::string kBegin = "--BEGIN ROUTEROS SUPOUT SECTION\n";
const std::string kEnd = "--END ROUTEROS SUPOUT SECTION\n";

std::string bytesOf(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// A whole section whose decoded bytes are `name`, a zero byte and `payload`.
std::string section(const std::string& name, const std::string& payload,
                    bool crlf = false) {
  return sectionBlock(sectionBytes(name, payload), 76, crlf);
}

std::string logLines(size_t count) {
  std::string s;
  for (size_t i = 0; i < count; ++i) {
    s += "dec/21 08:" + std::to_string(10 + i % 50) + ":0" +
         std::to_string(i % 10) + " system,info line " + std::to_string(i) +
         " of the log\n";
  }
  return s;
}

// Two files from "the same router": B has a section changed, one removed
// and one added, one renamed, a repeated name whose second occurrence
// changed and whose third is gone, one that fails to decode, binary
// content that differs by a byte, and a last line that lost its line feed.
std::pair<std::string, std::string> comparePair() {
  const std::string log = logLines(200);
  std::string changedLog = log;
  const auto swap = [&](const std::string& from, const std::string& to) {
    changedLog.replace(changedLog.find(from), from.size(), to);
  };
  swap("info line 17 of", "warning line 17 of");
  swap("info line 150 of", "error line 150 of");
  changedLog += "dec/21 09:00:00 system,info line 200 of the log\n";
  std::string blob;
  for (int i = 0; i < 600; ++i) blob += static_cast<char>(i * 7 % 256);
  std::string otherBlob = blob;
  otherBlob[300] = static_cast<char>(otherBlob[300] ^ 0x55);
  std::string failing = zlibCompress("routes\n");
  failing.back() = static_cast<char>(failing.back() ^ 1);
  const auto text = [](const std::string& name, const std::string& content) {
    return section(name, zlibCompress(content));
  };
  const std::string a =
      text("system resource print", log) +
      text("interface print", "ether1 up\nether2 down\n") +
      text("ip address print", "10.0.0.1/24 ether1\n") +
      text("old name", "renamed\n") + text("log print", "first\n") +
      text("log print", "second\nsame\n") + text("log print", "third\n") +
      text("routing table", "routes\n") +
      section("binary blob", zlibCompress(blob)) +
      text("no newline", "one\ntwo\n");
  const std::string b =
      text("system resource print", changedLog) +
      text("interface print", "ether1 up\nether2 down\n") +
      text("new name", "renamed\n") + text("log print", "first\n") +
      text("log print", "second!\nsame\n") + text("added section", "new\n") +
      section("routing table", failing) +
      section("binary blob", zlibCompress(otherBlob)) +
      text("no newline", "one\ntwo");
  return {a, b};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make-web-cases DIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  const std::string abc = zlibCompress("abc");
  std::string badAdler = abc;
  badAdler.back() = static_cast<char>(badAdler.back() ^ 1);
  const std::string log = logLines(2000);
  std::string allBytes;
  for (int i = 0; i < 64 * 256; ++i) allBytes += static_cast<char>(i % 256);
  std::string streamedText;
  while (streamedText.size() < (size_t{70} << 20)) {
    streamedText += "needle in a haystack of 43 bytes, Needle. ";
  }
  std::string manyLines;
  for (int i = 1; i <= 1100000; ++i) manyLines += "line\n";
  std::string manyPieces;
  for (size_t i = 0; manyPieces.size() < (size_t{30} << 20); ++i) {
    manyPieces += std::to_string(i * 2654435761U) + "\n";
  }
  // Bits flipped inside the DEFLATE data, far from its start, where they make
  // a code that does not exist (offset 201).
  std::string damaged = zlibCompress(log);
  damaged[200] = static_cast<char>(damaged[200] ^ 0x55);
  const auto [compareA, compareB] = comparePair();
  std::string unrelatedA = "the same first line\n";
  std::string unrelatedB = unrelatedA;
  for (int i = 0; i < 40000; ++i) {
    unrelatedA += "a line " + std::to_string(i) + " of one file\n";
    unrelatedB +=
        "another file's line " + std::to_string(i * 7919 % 40000) + "\n";
  }
  // A router's story: its log before its clock, in every time form, with a
  // line that goes on, the turn of the year and the leap day of the year
  // before the clock's; its facts; an export; and a binary section and a failed
  // one that hold none.
  const std::string storyLog =
      "dec/30 23:59:00 system,info,account user admin logged in\n"
      "jan/01 00:00:05 system,critical watchdog rebooted the router\n"
      "  after a kernel failure\n"
      "\n"
      "not part of any entry\n"
      "feb/29 10:00:00 system,info the leap day of the year before\n"
      "2024-11-05 08:00:00 interface,warning ether1 link down\n"
      "jan/02 00:10:00 dhcp,error lease failed for 10.0.0.9\n"
      "00:20:00 script,debug check ran\n";
  const std::string storyLogCrlf =
      "jan/02 00:15:00 ospf,error neighbor down\r\n"
      "  state Full to Down\r\n"
      "jan/02 00:16:00 ospf,info neighbor up\r\n";
  const std::string storyResource =
      "                   uptime: 3d4h12m51s\n"
      "                  version: 7.16.2 (stable)\n"
      "               board-name: RB5009UG+S+\n"
      "                 cpu-load: 3%\n";
  const std::string storyClock =
      "                  time: 00:30:00\n"
      "                  date: jan/02/2025\n";
  const std::string storyExport =
      "# 2025-01-01 10:00:00 by RouterOS 7.15\n"
      "# software id = AB12-CD34\n"
      "# model = RB5009UG+S+\n"
      "# serial number = HE08ABCDE\n"
      "/interface bridge\nadd name=bridge1\n"
      "/ip address\nadd address=10.0.0.1/24 interface=bridge1\n";
  const std::string storyFile =
      section("log print", zlibCompress(storyLog)) +
      section("system resource print", zlibCompress(storyResource)) +
      section("binary", zlibCompress(std::string("10:00:00 system,error x\n") +
                                     std::string(8, '\0'))) +
      section("system clock print", zlibCompress(storyClock)) +
      section("log print", zlibCompress(storyLogCrlf)) +
      section("broken", badAdler) +
      section("export", zlibCompress(storyExport));
  // The interfaces, routes and export of a router on its first day, in the
  // file of every form and again in the comparison's earlier file.
  const std::string interfacesEarlier = section(
      "interface print",
      zlibCompress("Flags: D - DYNAMIC; X - DISABLED, R - RUNNING\n"
                   "Columns: NAME, TYPE, ACTUAL-MTU, MAC-ADDRESS\n"
                   "#    NAME    TYPE    ACTUAL-MTU  MAC-ADDRESS\n"
                   ";;; uplink\n"
                   "0  R ether1  ether         1500  48:8F:5A:00:00:01\n"
                   "1  X ether2  ether         1500  48:8F:5A:00:00:02\n"
                   "2  R bridge  bridge        1500  48:8F:5A:00:00:03\n"));
  const std::string routesEarlier =
      section("ip route print terse",
              zlibCompress(
                  "0 ADS dst-address=0.0.0.0/0 gateway=10.0.0.1 distance=1\n"
                  "1 ADC dst-address=10.0.0.0/24 gateway=ether1 distance=0\n"));
  const std::string exportEarlier =
      section("export",
              zlibCompress(
                  "# 2025-01-01 10:00:00 by RouterOS 7.15\n"
                  "# model = RB5009UG+S+\n"
                  "/interface ethernet\n"
                  "set [ find default-name=ether1 ] comment=uplink\n"
                  "/ip firewall filter\n"
                  "add action=accept chain=input comment=\"defconf: accept \\\n"
                  "    established\" connection-state=established\n"
                  "add action=drop chain=input in-interface-list=!LAN\n"));
  // Sections in each of the forms that RouterOS prints, for their records:
  // tables of v6 and v7, a detail listing, terse lines, one item, an export
  // and a log, which has none.
  const std::string recordsFile =
      interfacesEarlier +
      section(
          "ip address print",
          zlibCompress("Flags: X - disabled, I - invalid, D - dynamic \n"
                       " #   ADDRESS            NETWORK         INTERFACE\n"
                       " 0   ;;; defconf\n"
                       "     192.168.88.1/24    192.168.88.0    bridge\n"
                       " 1 D 10.0.0.5/24        10.0.0.0        ether1\n")) +
      section("interface print detail",
              zlibCompress("Flags: X - disabled, R - running \n"
                           " 0  R name=\"ether1\" default-name=\"ether1\" "
                           "type=\"ether\" mtu=1500\n"
                           "      mac-address=48:8F:5A:00:00:01 "
                           "comment=\"caf\\C3\\A9 \xE9\"\n"
                           "\n"
                           " 1 X  ;;; spare\n"
                           "      name=\"ether2\" mtu=1500\n")) +
      routesEarlier +
      section("system resource print", zlibCompress(storyResource)) +
      exportEarlier + section("log print", zlibCompress(storyLog));
  // The same router a day later, for a comparison by record: an interface
  // changed and one added, a route gone, and an export whose header date,
  // notes and wrapping differ with one value changed.
  const std::string recordsLater =
      section("interface print",
              zlibCompress(
                  "Flags: D - DYNAMIC; X - DISABLED, R - RUNNING\n"
                  "Columns: NAME, TYPE, ACTUAL-MTU, MAC-ADDRESS\n"
                  "#    NAME    TYPE    ACTUAL-MTU  MAC-ADDRESS\n"
                  ";;; uplink\n"
                  "0  R ether1  ether         1500  48:8F:5A:00:00:01\n"
                  "1  R ether2  ether         9000  48:8F:5A:00:00:02\n"
                  "2  R bridge  bridge        1500  48:8F:5A:00:00:03\n"
                  "3    ether4  ether         1500  48:8F:5A:00:00:04\n")) +
      section(
          "ip route print terse",
          zlibCompress(
              "0 ADS dst-address=0.0.0.0/0 gateway=10.0.0.1 distance=1\n")) +
      section(
          "export",
          zlibCompress("# 2025-01-02 10:00:00 by RouterOS 7.15\n"
                       "# model = RB5009UG+S+\n"
                       "/interface ethernet\n"
                       "# poe-out status: short_circuit\n"
                       "set [ find default-name=ether1 ] \\\n"
                       "    comment=uplink\n"
                       "/ip firewall filter\n"
                       "add action=accept chain=input comment=\"defconf: "
                       "accept established\" \\\n"
                       "    connection-state=established\n"
                       "add action=drop chain=input in-interface-list=!WAN\n"));
  // A router that never had its clock set before it booted, with no clock
  // print: entries of 1970, a time alone that nothing can date, then the
  // entries after the clock was set.
  const std::string noClock = section(
      "log print",
      zlibCompress("1970-01-01 00:00:05 system,info router rebooted\n"
                   "1970-01-01 00:00:07 interface,info ether1 link up\n"
                   "1970-01-01 00:01:10 system,error,critical kernel failure\n"
                   "11:11:43 system,info,account user admin logged in\n"
                   "2025-01-05 09:00:00 system,info clock set by ntp\n"
                   "2025-01-05 10:00:00 dhcp,warning offering lease\n"));
  // Messages that repeat with what varies in them, in two logs: the log
  // grouped by message counts them across both.
  const std::string groups =
      section("log print",
              zlibCompress(
                  "2025-01-05 09:00:00 system,error,critical login failure "
                  "for user admin from 10.0.0.1 via ssh\n"
                  "2025-01-05 09:01:00 interface,info ether1 link down\n"
                  "2025-01-05 09:02:00 system,error login failure for user "
                  "root from 10.0.0.2 via telnet\n"
                  "2025-01-05 09:03:00 system,info user admin logged in from "
                  "10.0.0.3 via winbox\n")) +
      section("log print",
              zlibCompress(
                  "2025-01-05 10:00:00 system,error login failure for user "
                  "guest from 192.168.88.7 via ssh\n"
                  "2025-01-05 10:01:00 interface,info ether2 link down\n"
                  "2025-01-05 10:02:00 system,warning <b>fan</b> 2 slow\n"));
  // Messages each said once, with nothing in them that varies (their
  // words of letters only), in two logs: as many groups as entries.
  std::string distinct[2];
  for (int k = 0; k < 20000; k++) {
    std::string word;
    for (int n = k; word.size() < 4; n /= 26) word += static_cast<char>('a' + n % 26);
    distinct[k % 2] += "2025-01-05 09:00:00 system,info event " + word + " happened\n";
  }
  const std::string manyGroups =
      section("log print", zlibCompress(distinct[0])) +
      section("log print", zlibCompress(distinct[1]));
  // A router with something wrong in each of its sections: low memory, an
  // old version, a password guessed at from one address in two logs, and
  // an export that opens a SOCKS proxy and answers DNS for anyone.
  std::string guesses[2];
  for (int k = 0; k < 12; k++) {
    guesses[k % 2] += "jan/02/2025 0" + std::to_string(k % 10) +
                      ":00:00 system,error,account login failure for user " +
                      (k % 3 == 0 ? "admin" : "root") +
                      " from 203.0.113.9 via ssh\n";
  }
  const std::string findingsFile =
      section("system resource print",
              zlibCompress("                   uptime: 25m10s\n"
                           "                  version: 6.40.1 (stable)\n"
                           "              free-memory: 20.0MiB\n"
                           "             total-memory: 256.0MiB\n"
                           "                 cpu-load: 12%\n")) +
      section("log print", zlibCompress(guesses[0])) +
      section("log print", zlibCompress(guesses[1])) +
      section("system clock print",
              zlibCompress("                  time: 12:00:00\n"
                           "                  date: jan/02/2025\n")) +
      section("export",
              zlibCompress("# jan/02/2025 12:00:00 by RouterOS 6.40.1\n"
                           "/interface bridge\nadd name=bridge1\n"
                           "/ip dns\nset allow-remote-requests=yes\n"
                           "/ip socks\nset enabled=yes\n"
                           "/system identity\nset name=\"<b>edge</b>\"\n"));
  const std::string recordsEarlier =
      interfacesEarlier + routesEarlier + exportEarlier;
  // Streams large enough for the browser's own inflater (text of 1 MiB or
  // more), each followed by a small section: a good one, and one of each
  // way that inflater must give way to the engine's.
  std::string noisy;
  uint32_t seed = 12345;
  while (noisy.size() < (size_t{3} << 20)) {
    noisy += "line " + std::to_string(noisy.size()) + ":";
    for (int k = 0; k < 40; ++k) {
      seed = seed * 1103515245u + 12345u;
      noisy += static_cast<char>('!' + (seed >> 16) % 90);
    }
    noisy += '\n';
  }
  const std::string stream = zlibCompress(noisy);
  std::string badStream = stream;
  badStream.back() = static_cast<char>(badStream.back() ^ 1);
  // A preset dictionary (FDICT, the id of an empty one), which the
  // browser's inflater cannot meet.
  const std::string dictionary =
      bytesOf({0x78, 0xBB, 0, 0, 0, 1}) + stream.substr(2);
  // A window field past 32 KiB, which zlib refuses and the decoder, which
  // inflates with the full window whatever the field says, does not.
  const std::string wideWindow = bytesOf({0x88, 0x1C}) + stream.substr(2);
  const auto inflateCase = [&](const std::string& payload) {
    return section("large noisy log", payload) + section("after", abc);
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"inflate-good.rif", inflateCase(stream)},
      {"inflate-bad-checksum.rif", inflateCase(badStream)},
      {"inflate-truncated.rif",
       inflateCase(stream.substr(0, stream.size() / 2))},
      {"inflate-dictionary.rif", inflateCase(dictionary)},
      {"inflate-trailing-bytes.rif", inflateCase(stream + "trailing bytes")},
      {"inflate-wide-window.rif", inflateCase(wideWindow)},
      {"story.rif", storyFile},
      {"records.rif", recordsFile},
      {"no-clock.rif", noClock},
      {"groups.rif", groups},
      {"findings.rif", findingsFile},
      {"many-groups.rif", manyGroups},
      {"records-a.rif", recordsEarlier},
      {"records-b.rif", recordsLater},
      // Content that holds the report's own lines, which a reader that
      // splits the report on them would take for sections of their own.
      {"report-lines.rif",
       section("first", zlibCompress("a line\n== SECTION second\n"
                                     "Error decoding RIF section: none\n\n")) +
           section("second", abc) +
           section("third", zlibCompress("no line feed at the end"))},
      {"compare-a.rif", compareA},
      {"compare-b.rif", compareB},
      {"unrelated-a.rif", section("big log", zlibCompress(unrelatedA))},
      {"unrelated-b.rif", section("big log", zlibCompress(unrelatedB))},
      {"good.rif", section("system resource print", zlibCompress(log)) +
                       section("abc", abc)},
      {"crlf.rif", "junk line\r\n" + section("crlf", zlibCompress(log), true)},
      {"empty-section.rif", kBegin + kEnd},
      {"stray-end.rif", section("first", abc) + kEnd},
      {"end-without-begin.rif", "no begin here\n" + kEnd},
      {"no-zero-byte.rif", sectionBlock("nozero")},
      {"header-cut.rif", section("cut", bytesOf({0x78}))},
      {"invalid-header.rif", section("bad", bytesOf({0x77, 0x9C}) + "xyz")},
      {"invalid-dictionary.rif",
       section("dict", bytesOf({0x78, 0x20, 0, 0, 0, 2}) + "xyz")},
      {"dictionary-cut.rif", section("dict", bytesOf({0x78, 0x20, 0, 0}))},
      {"deflate-cut.rif", section("cut", abc.substr(0, 4))},
      {"corrupt.rif", section("reserved", bytesOf({0x78, 0x9C, 0x07}))},
      {"corrupt-late.rif", section("late", damaged)},
      {"payload-empty.rif", section("ab", "")},
      {"bad-checksum.rif", section("checksum", badAdler)},
      {"adler-cut.rif", section("adler", abc.substr(0, abc.size() - 2))},
      {"long-line.rif",
       std::string(70000, 'x') + "\n" +
           sectionBlock(sectionBytes("one line", zlibCompress(log)), 0)},
      {"unterminated.rif", section("done", abc) + kBegin + "hJ2YAgHnLx\n"},
      {"not-utf8.rif",
       section("caf\xE9 \xFF\xFE",
               zlibCompress("caf\xC3\xA9 bytes \x01\xC3(\xFF end of a longer "
                            "line of text\n"))},
      {"binary.rif", section("binary", zlibCompress(allBytes))},
      // 70 MiB of text, streamed in pieces of 256 KiB: search hits cross
      // from one piece into the next.
      {"streamed-text.rif",
       section("streamed text", zlibCompress(streamedText, 9))},
      {"empty-name.rif", section("", abc)},
      {"unsafe-name.rif", section("../etc/pass\x01wd\\x", abc) +
                              section("..", abc) + section(" .. ", abc)},
      {"empty-content.rif", section("nothing", zlibCompress(""))},
      // Text that would look like something else if drawn raw: a
      // right-to-left override that turns "nimda" into "admin", isolates,
      // control characters in a name and in content, and an empty name.
      {"spoof.rif",
       section("user \xE2\x80\xAEnimda\xE2\x80\xAC print",
               zlibCompress("owner \xE2\x81\xA6nimda\xE2\x81\xA9 ok\n"
                            "bell\x07 esc\x1B[31m red\x7F\n"
                            "crlf line\r\n"
                            "tab\there\n")) +
           section("line\rfeed\nbell\x07", abc) + section("", abc)},
      {"bad-alphabet.rif",
       kBegin + "hJ2Y-gHnLxkSGAgANFwJ\n" + kEnd + section("after", abc)},
      {"streamed.rif",
       section("big zeros",
               zlibCompress(std::string(size_t{70} << 20, '\0'), 9)) +
           section("small", abc)},
      // Line numbers of seven digits.
      {"many-lines.rif", section("many lines", zlibCompress(manyLines))},
      {"one-long-line.rif",
       section("one long line",
               zlibCompress(std::string(size_t{2} << 20, 'w')))},
      // Text of about 40 MB: the page reads it in several pieces at once,
      // which must still reach the decoder in file order.
      {"many-pieces.rif",
       section("stored", zlibCompress(manyPieces, 0)) + section("after", abc)},
      {"no-sections.txt", "just some text\nwith lines\n"},
      {"empty.rif", ""},
      {"image.png", bytesOf({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0,
                             0, 13, 'I', 'H', 'D', 'R'})},
  };
  std::ofstream list(dir + "/LIST");
  for (const auto& [name, bytes] : cases) {
    list << name << "\n";
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << bytes;
    if (!out) {
      std::cerr << "cannot write " << dir << "/" << name << "\n";
      return 1;
    }
  }
  list.close();
  if (!list) {
    std::cerr << "cannot write " << dir << "/LIST\n";
    return 1;
  }
  return 0;
}
