#include <gtest/gtest.h>

#include <string>

#include "rifcat/story.h"

namespace rifcat {
namespace {

struct ShapeCase {
  const char* message;
  const char* shape;
};

TEST(MessageShape, WhatVariesIsAStar) {
  const ShapeCase cases[] = {
      // The words after user, from, via and by.
      {"login failure for user admin from 10.0.0.1 via ssh",
       "login failure for user * from * via *"},
      {"user Admin logged in from 192.168.88.2 via winbox",
       "user * logged in from * via *"},
      {"User \"my name\" logged out, by winbox", "User * logged out, by *"},
      {"changed by admin,", "changed by *,"},
      {"route added (by script).", "route added (by *)."},
      // A keyword needs a word after a space to name.
      {"from", "from"},
      {"sent from\nthere", "sent from\nthere"},
      {"by ,", "by ,"},
      // Addresses and numbers as words of their own.
      {"dhcp-client on ether1 got IP address 10.0.0.5/24",
       "dhcp-client on ether* got IP address *"},
      {"neighbor fe80::1 and ::ffff:10.1.2.3 up", "neighbor * and * up"},
      {"AA:BB:CC:DD:EE:FF assigned", "* assigned"},
      {"aa-bb-cc-00-11-22 left", "* left"},
      {"at 10:00:01, 7.16.2 at 10.0.0.1:8291.", "at *, * at *."},
      {"[10.0.0.1] (12) id 0x1F", "[*] (*) id *"},
      // Digits inside a word, and words of hexadecimal letters.
      {"ether1 link up (speed 1G, full duplex)",
       "ether* link up (speed *G, full duplex)"},
      {"sfp-sfpplus12 cafe deadbeef a1b2", "sfp-sfpplus* cafe deadbeef *"},
      {"v7.16 of x64", "v*.* of x*"},
      // Nothing to take.
      {"", ""},
      {"system started", "system started"},
      {"ääh 5 ö", "ääh * ö"},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(messageShape(c.message), c.shape);
    // A shape is its own shape, so that a group's entries are found by it.
    EXPECT_EQ(messageShape(c.shape), c.shape);
  }
}

}  // namespace
}  // namespace rifcat
