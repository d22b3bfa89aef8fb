// Writes examples/demo.rif, a small made-up support file, and
// examples/demo.out, the report that rifcat must print for it; and
// examples/demo-after.rif, the same router after an upgrade, to compare
// with it in the viewer.
//   make-demo DIR
#include <fstream>
#include <iostream>
#include <string>

#include "section_encoder.h"

namespace {

// The column padding is part of the section's text and reaches both the support file and the
// expected report unchanged. The upgraded router's figures are made by searching this text, so the
// uptime, version, build time and free memory must stay spelled exactly as the replacements in
// main give them.
const char* const kResource =
    "                   uptime: 3d4h12m51s\n"
    "                  version: 7.16.2 (stable)\n"
    "               build-time: 2026-11-28 10:14:02\n"
    "         factory-software: 7.1\n"
    "              free-memory: 812.4MiB\n"
    "             total-memory: 1024.0MiB\n"
    "                      cpu: ARM64\n"
    "                cpu-count: 4\n"
    "            cpu-frequency: 1400MHz\n"
    "                 cpu-load: 3%\n"
    "           free-hdd-space: 98.1MiB\n"
    "          total-hdd-space: 128.0MiB\n"
    "  write-sect-since-reboot: 5512\n"
    "         write-sect-total: 981233\n"
    "        architecture-name: arm64\n"
    "               board-name: edge-router-demo\n"
    "                 platform: RouterOS\n";

// The version stands only in the header line, so replacing its first occurrence updates the whole
// export.
const char* const kExport =
    "# 2026-12-21 09:12:44 by RouterOS 7.16.2\n"
    "# model = edge-router-demo\n"
    "/interface bridge\n"
    "add name=bridge-lan\n"
    "/interface ethernet\n"
    "set [ find default-name=ether1 ] comment=uplink\n"
    "/interface bridge port\n"
    "add bridge=bridge-lan interface=ether2\n"
    "add bridge=bridge-lan interface=ether3\n"
    "add bridge=bridge-lan interface=ether4\n"
    "/ip address\n"
    "add address=192.0.2.1/24 interface=bridge-lan network=192.0.2.0\n"
    "/ip dhcp-client\n"
    "add interface=ether1\n"
    "/ip firewall filter\n"
    "add action=accept chain=input connection-state=established,related\n"
    "add action=drop chain=input in-interface=ether1\n"
    "/system identity\n"
    "set name=demo-router\n";

// One text serves both files: here once damaged and once whole, and whole both times after the
// upgrade.
const char* const kLog =
    "dec/21 08:00:01 system,info router rebooted\n"
    "dec/21 08:00:07 interface,info ether1 link up (speed 1G, full duplex)\n"
    "dec/21 08:00:09 dhcp,info dhcp-client on ether1 got IP address "
    "198.51.100.23\n"
    "dec/21 08:41:15 system,info,account user admin logged in from 192.0.2.10 "
    "via ssh\n"
    "dec/21 09:02:33 interface,info ether3 link down\n"
    "dec/21 09:02:36 interface,info ether3 link up (speed 100M, full duplex)\n"
    "dec/21 09:12:40 system,info,account user admin logged in from 192.0.2.10 "
    "via winbox\n"
    "dec/21 09:12:44 system,info supout file created\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make-demo DIR\n";
    return 2;
  }
  using rifcat::sectionBlock;
  using rifcat::sectionBytes;
  using rifcat::zlibCompress;
  const std::string dir = argv[1];
  std::string rif;
  std::string out;
  // Appends a section and its expected report together, so the two cannot drift apart in order or
  // content. Content that ends in a line feed gets two more, which leaves two empty lines before
  // the next heading.
  const auto add = [&](const char* name, const std::string& content) {
    rif += sectionBlock(sectionBytes(name, zlibCompress(content, 9)));
    out += std::string("== SECTION ") + name + "\n" + content + "\n\n";
  };
  add("system resource print", kResource);
  add("export", kExport);
  // A section damaged in transit: one byte of its Adler-32 changed.
  std::string damaged = zlibCompress(kLog, 9);
  // XOR with a nonzero value always changes the byte, for example 0x00 to 0x5A. The compressed
  // data before the checksum stays intact, so only the final comparison fails.
  damaged[damaged.size() - 1] ^= 0x5A;
  // This bypasses add, which would expect the log's text in the report.
  rif += sectionBlock(sectionBytes("log print", damaged));
  // A failed section has its heading and the error line only, with no empty line before the next
  // heading.
  out +=
      "== SECTION log print\nError decoding RIF section: zlib: invalid "
      "checksum\n";
  add("log print (copy)", kLog);
  // After the upgrade: new figures, a firewall rule added and one gone, the
  // log whole this time, and a section that was not there before.
  std::string after;
  // Works on its own copy, so the shared constants keep their first values. Only the first match
  // changes, and lengths may differ. The text sought must be present: otherwise find gives npos
  // and replace throws std::out_of_range.
  const auto replaced = [](std::string text, const std::string& from,
                           const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Unlike add, this records no expected report, since only the first file has one.
  const auto addAfter = [&](const char* name, const std::string& content) {
    after += sectionBlock(sectionBytes(name, zlibCompress(content, 9)));
  };
  std::string resource = replaced(kResource, "3d4h12m51s", "0d0h41m07s");
  // Each step edits the previous result; starting again from the constant would lose the earlier
  // changes.
  resource = replaced(resource, "7.16.2 (stable)", "7.17 (stable)");
  resource = replaced(resource, "2026-11-28 10:14:02", "2026-12-15 08:02:51");
  resource = replaced(resource, "812.4MiB", "797.0MiB");
  addAfter("system resource print", resource);
  std::string exported = replaced(kExport, "7.16.2", "7.17");
  // The match includes the line feed, so one whole rule gives way to two and the filter grows from
  // two rules to three.
  exported = replaced(exported, "add action=drop chain=input in-interface=ether1\n",
                      "add action=accept chain=input protocol=icmp\n"
                      "add action=drop chain=input in-interface-list=WAN\n");
  addAfter("export", exported);
  addAfter("log print", kLog);
  addAfter("log print (copy)", kLog);
  addAfter("ip route print",
           "Flags: D - DYNAMIC; A - ACTIVE; c - CONNECT\n"
           "    DST-ADDRESS      GATEWAY         DISTANCE\n"
           "DAd 0.0.0.0/0        198.51.100.1           1\n"
           "DAc 192.0.2.0/24     bridge-lan             0\n");
  // Binary mode keeps line feeds and compressed bytes as they are on every platform. The directory
  // must already exist, because ofstream creates files but not directories.
  std::ofstream(dir + "/demo-after.rif", std::ios::binary) << after;
  std::ofstream(dir + "/demo.rif", std::ios::binary) << rif;
  std::ofstream(dir + "/demo.out", std::ios::binary) << out;
  return 0;
}
