// RouterOS output of a given size, for measuring the records: a v6 table
// of interfaces with a legend and a comment every tenth row, the same
// interfaces printed in detail, or an export of firewall rules and
// addresses with notes, wrapped lines and bracketed targets.
#pragma once

#include <cstddef>
#include <string>

namespace rifcat {

inline std::string printOutput(size_t bytes, bool detail) {
  std::string text = "Flags: X - disabled, R - running, S - slave\n";
  if (!detail) text += " #    NAME          MTU MAC-ADDRESS       ARP\n";
  for (size_t i = 0; text.size() < bytes; i++) {
    const std::string n = std::to_string(i);
    if (detail) {
      text += " " + n + "  R  name=\"ether" + n + "\" default-name=\"ether" + n +
              "\" type=\"ether\" mtu=1500 actual-mtu=1500\n      mac-address=48:8F:5A:" +
              n.substr(0, 2) + ":00:01 comment=\"port " + n + "\"\n\n";
    } else {
      if (i % 10 == 0) {
        text += " " + n + "    ;;; uplink " + n + "\n     ";
      } else {
        text += " " + n + " R  ";
      }
      text += "ether" + n + std::string(n.size() < 9 ? 9 - n.size() : 1, ' ') +
              std::to_string(1500 + i % 7 * 500) + " 48:8F:5A:00:00:01 enabled\n";
    }
  }
  return text;
}

inline std::string exportOutput(size_t bytes) {
  std::string text =
      "# jan/02/2025 12:00:00 by RouterOS 7.16.2\n# software id = ABCD-1234\n#\n"
      "/interface ethernet\nset [ find default-name=ether1 ] comment=wan\n";
  for (size_t i = 0; text.size() < bytes; i++) {
    const std::string n = std::to_string(i);
    const std::string octet = std::to_string(i % 250);
    text += i % 2 == 0 ? "/ip firewall filter\n" : "/ip address\n";
    if (i % 2 == 0) {
      text += "add action=accept chain=input comment=\"rule " + n +
              "\" dst-port=22,8291 \\\n    protocol=tcp src-address=10." +
              octet + ".0.0/16\n";
      text += "# a note on rule " + n + "\n";
      text += "add action=drop chain=forward connection-state=invalid "
              "in-interface-list=!LAN\n";
    } else {
      text += "add address=10.0." + octet + ".1/24 interface=ether" + n +
              " network=10.0." + octet + ".0\n";
      text += "set [ find address=\"10.0." + octet +
              ".1/24\" ] comment=\"lan " + n + "\" disabled=no\n";
    }
  }
  return text;
}

}  // namespace rifcat
