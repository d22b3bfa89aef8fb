// RouterOS print output of a given size, for measuring the records: a v6
// table of interfaces with a legend and a comment every tenth row, or the
// same interfaces printed in detail.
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

}  // namespace rifcat
