/*
 * Checks what a FindingsReader reports on small router texts: health readings, log entries, export
 * settings and versions. addSection feeds one text to a reader as records, log entries and facts,
 * and textsOf turns the findings into one-line strings that the tables compare. Each table entry
 * takes four routes through the reader and must give the same strings on each. Line numbers in the
 * wanted strings count from 1 within a section's text, so a line added to a text shifts those
 * after it. The tests after the tables look at the findings' details, at the parts that readers
 * exchange and at version parsing.
 */
#include "rifcat/findings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rifcat/records.h"
#include "rifcat/story.h"

namespace rifcat {
namespace {

// The findings of a file whose sections (numbered from 1) hold `texts`,
// each as "severity id: title @section:line,..." (and "+N" when more
// places than are shown).
// Section k + 1 holding texts[k], added to `reader`.
// With `oneByOne`, its records are given one at a time; with `slice`, they
// are read from the text that many bytes at a time.
void addSection(FindingsReader& reader, const std::vector<std::string>& texts,
                size_t k, bool oneByOne = false, size_t slice = 0) {
  // Log lines such as `jan/01 10:00:00` name no year. This fixed clock is what readStory dates
  // them by, so the results do not depend on the day the tests run.
  const DateTime clock{2025, 1, 2, 12, 0, 0};
  const int32_t section = static_cast<int32_t>(k + 1);
  // With a slice the records stay empty here, because addRecordsOf below reads the text itself.
  // That also means `oneByOne` has no effect when a slice is given.
  Records records = slice > 0 ? Records() : readRecords(texts[k]);
  // A section with no records must skip this block: `end() - 1` below is not valid on an empty
  // vector.
  if (oneByOne && !records.records.empty()) {
    Records one;
    // Each piece of one record carries the form of its whole section, which a new Records does not
    // have.
    one.form = records.form;
    // Every record but the last goes through addSomeRecords. Of three records, r takes 0 and 1,
    // and the third is left for addRecords, which closes the section below.
    for (size_t r = 0; r + 1 < records.records.size(); r++) {
      one.records = {records.records[r]};
      reader.addSomeRecords(section, one);
    }
    // Only the last record is removed from this erase, so `records` keeps it together with what
    // was read for the section as a whole.
    records.records.erase(records.records.begin(), records.records.end() - 1);
  }
  if (slice > 0) {
    reader.addRecordsOf(section, texts[k], slice);
  } else {
    reader.addRecords(section, records);
  }
  // Entries and facts come from the text as a whole on every route; only the way the records are
  // given differs.
  const SectionStory story = readStory(texts[k], clock);
  for (const StoryEntry& e : story.entries) {
    reader.addEntry(section, e.line, e.time, e.severity,
                    messageOf(texts[k], e));
  }
  for (const StoryFact& f : story.facts)
    reader.addFact(f.key, f.value, section, f.line);
}

// Declared ahead because the two functions below call it before its definition.
std::vector<std::string> textsOf(const std::vector<Finding>& found);

std::vector<std::string> findingsOf(const std::vector<std::string>& texts,
                                    bool oneByOne = false, size_t slice = 0) {
  FindingsReader reader;
  for (size_t k = 0; k < texts.size(); k++)
    addSection(reader, texts, k, oneByOne, slice);
  return textsOf(reader.finish());
}

// The same, each section read by one of three readers in turn, whose parts
// one reader adds, the last first.
std::vector<std::string> findingsInParts(
    const std::vector<std::string>& texts) {
  // Section k goes to reader k % 3, so neighbouring sections land in different readers. A case
  // with one section leaves two readers with nothing, and their parts must still be accepted.
  // addSection numbers a section by its place in `texts`, so a reader's evidence already has the
  // numbers of the whole file.
  FindingsReader readers[3];
  for (size_t k = 0; k < texts.size(); k++)
    addSection(readers[k % 3], texts, k);
  FindingsReader all;
  // Adding the last part first shows that the order of the parts does not matter. In
  // SnifferAcrossExports reader 1 holds section 2 and is added before reader 0, yet the evidence
  // must still read `@1:2,2:2`. The counter is signed because the loop ends when it falls below 0.
  for (int k = 2; k >= 0; k--) EXPECT_TRUE(all.addPart(readers[k].part()));
  return textsOf(all.finish());
}

// Keeps the order of the findings and of their evidence, so a comparison of these strings checks
// both. A subject, such as the address of failed logins or the name of a flapping interface,
// follows in brackets; a finding without one has no brackets.
std::vector<std::string> textsOf(const std::vector<Finding>& found) {
  std::vector<std::string> out;
  for (const Finding& f : found) {
    std::string line = std::string(findingSeverityName(f.severity)) + " " +
                       f.id + ": " + f.title;
    for (size_t k = 0; k < f.evidence.size(); k++) {
      line += (k == 0 ? " @" : ",") + std::to_string(f.evidence[k].section) +
              ":" + std::to_string(f.evidence[k].line);
    }
    // The total counts all the places and the evidence only those kept: 25 entries with 20 places
    // end in `+5`. When the two are equal nothing is added.
    if (f.total > f.evidence.size())
      line += " +" + std::to_string(f.total - f.evidence.size());
    if (!f.subject.empty()) line += " [" + f.subject + "]";
    out.push_back(line);
  }
  return out;
}

// `line` has to end with its own newline, or the copies run together into one line and the line
// numbers in the wanted strings no longer hold.
std::string repeat(const std::string& line, int n) {
  std::string out;
  for (int k = 0; k < n; k++) out += line;
  return out;
}

// A whole export: its header and menus from three of the top menus.
const std::string kWhole =
    "# 2025-01-01 10:00:00 by RouterOS 7.15\n/interface bridge\nadd name=br\n"
    "/ip address\nadd address=10.0.0.1/24 interface=br\n/system identity\nset "
    "name=r\n";

// One file and all that must be found in it. `want` is compared as a whole, so an extra finding
// fails a case, and an empty `want` means that nothing at all may be found. The strings are listed
// errors first, then warnings, then infos, and by id within a severity.
struct Case {
  const char* name;
  std::vector<std::string> texts;
  std::vector<std::string> want;
};

class FindingsTest : public testing::TestWithParam<Case> {};

// The first call sets what the reader finds on whole sections, and the other three repeat it for
// the ways a caller may split the work: over several readers, over single records and over slices
// of the text. A rule that needs two records together, as a drop rule and the DNS setting, must
// therefore gather them across calls.
TEST_P(FindingsTest, Finds) {
  EXPECT_EQ(findingsOf(GetParam().texts), GetParam().want);
  EXPECT_EQ(findingsInParts(GetParam().texts), GetParam().want);
  EXPECT_EQ(findingsOf(GetParam().texts, true), GetParam().want)
      << "records given one by one";
  // Seven bytes is shorter than nearly any line here: `  cpu-load: 90%` with its newline has 16,
  // more than two slices, so a key and its value do not fit in one.
  EXPECT_EQ(findingsOf(GetParam().texts, false, 7), GetParam().want)
      << "records read 7 bytes at a time";
}

// GoogleTest appends this to the test's name, as in `Health/FindingsTest.Finds/MemoryLow`. A
// case's name must therefore be unique within its table and made of letters, digits and
// underscores only.
std::string caseName(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// Cases on both sides of each limit. Memory is low under a tenth: 31.2 of 1024 MiB is 3.05 %,
// shown as 3.0, while 102.4 of 1024 is exactly 10 % and gives nothing. Units are converted before
// the division: 1196 KiB is 1.17 MiB, and of 16 MiB that is 7.3 %. Shares are rounded, so 99.9 of
// 1024, or 9.756 %, reads 9.8. A CPU load counts from 90 % on, and an uptime only below one hour.
// A value that cannot be read, such as `lots` or `soon`, gives no finding rather than counting as
// zero.
const Case kHealth[] = {
    {"MemoryLow",
     {"  free-memory: 31.2MiB\n total-memory: 1024.0MiB\n"},
     {"warning memory-low: Free memory is 3.0 % (31.2 MiB of 1,024 MiB) @1:1"}},
    {"MemoryAtATenth",
     {"  free-memory: 102.4MiB\n total-memory: 1024.0MiB\n"},
     {}},
    {"MemoryUnreadable",
     {"  free-memory: lots\n total-memory: 1024.0MiB\n"},
     {}},
    {"StorageLow",
     {"  free-hdd-space: 1196.0KiB\n total-hdd-space: 16.0MiB\n"},
     {"warning storage-low: Free storage is 7.3 % (1.2 MiB of 16 MiB) @1:1"}},
    {"CpuAt90",
     {"  cpu-load: 90%\n"},
     {"warning cpu-high: The CPU load is 90% @1:1"}},
    {"CpuAt89", {"  cpu-load: 89%\n"}, {}},
    {"BadBlocks",
     {"  bad-blocks: 0.1%\n"},
     {"warning bad-blocks: The storage has 0.1% bad blocks @1:1"}},
    {"NoBadBlocks", {"  bad-blocks: 0%\n"}, {}},
    {"FirmwareBehind",
     {"  current-firmware: 6.45.9\n  upgrade-firmware: 7.15\n"},
     {"info firmware-behind: RouterBOOT 6.45.9 is running, and 7.15 waits to "
      "be installed @1:1,1:2"}},
    {"FirmwareLevel",
     {"  current-firmware: 7.15\n  upgrade-firmware: 7.15\n"},
     {}},
    {"RecentReboot",
     {"  uptime: 59m59s\n"},
     {"info recent-reboot: The router was up only 59m59s @1:1"}},
    {"UpAnHour", {"  uptime: 1h\n"}, {}},
    // Each on the line of the value read, not the item's first.
    {"EvidenceOnTheValuesLine",
     {"       uptime: 6d\n"
      "     cpu-load: 95%\n"
      "  free-memory: 5.1MiB\n"
      " total-memory: 256.0MiB\n"
      "   bad-blocks: 0.2%\n"},
     {"warning bad-blocks: The storage has 0.2% bad blocks @1:5",
      "warning cpu-high: The CPU load is 95% @1:2",
      "warning memory-low: Free memory is 2.0 % (5.1 MiB of 256 MiB) @1:3"}},
    {"PercentageToTheNearest",
     {"  free-memory: 99.9MiB\n total-memory: 1024.0MiB\n"},
     {"warning memory-low: Free memory is 9.8 % (99.9 MiB of 1,024 MiB) "
      "@1:1"}},
    {"UptimeUnreadable", {"  uptime: soon\n"}, {}},
};
INSTANTIATE_TEST_SUITE_P(Health, FindingsTest, testing::ValuesIn(kHealth),
                         caseName);

const Case kLog[] = {
    {"UnplannedReboot",
     {"jan/01 10:00:00 system,error,critical router was rebooted without "
      "proper shutdown\n"
      "jan/02 09:00:00 system,info Kernel Failure in previous boot\n"},
     {"error critical-log: 1 critical log entry @1:1",
      "error unplanned-reboot: The router rebooted unexpectedly (2 entries) "
      "@1:2,1:1"}},
    {"LatestTwentyOfMore",
     {repeat("jan/01 10:00:00 system,critical x\n", 25)},
     {"error critical-log: 25 critical log entries "
      "@1:25,1:24,1:23,1:22,1:21,1:20,1:19,1:18,"
      "1:17,1:16,1:15,1:14,1:13,1:12,1:11,1:10,1:9,1:8,1:7,1:6 +5"}},
    {"TenLoginFailures",
     {repeat("jan/01 10:00:00 system,error,account login failure for user "
             "admin from 1.2.3.4 "
             "via ssh\n",
             9) +
      "jan/01 10:00:01 system,error,account login failure for user root from "
      "1.2.3.4 via ssh\n" +
      repeat("jan/01 10:00:02 system,error,account login failure for user "
             "admin from 5.6.7.8 "
             "via ssh\n",
             9)},
     {"warning login-failures: 10 failed logins from 1.2.3.4 (admin, root) "
      "@1:10,1:9,1:8,1:7,"
      "1:6,1:5,1:4,1:3,1:2,1:1 [1.2.3.4]"}},
    {"TenLinkDowns",
     {repeat("jan/01 10:00:00 interface,info ether1 link down\n", 10) +
      repeat("jan/01 10:00:00 interface,info ether2 link down\n", 9)},
     {"warning link-flaps: ether1 went down 10 times "
      "@1:10,1:9,1:8,1:7,1:6,1:5,1:4,1:3,1:2,1:1 [ether1]"}},
};
INSTANTIATE_TEST_SUITE_P(Log, FindingsTest, testing::ValuesIn(kLog), caseName);

const Case kSecurity[] = {
    {"VulnerableOld",
     {"  version: 6.42 (stable)\n"},
     {"error vulnerable-version: RouterOS 6.42 (stable) has known "
      "vulnerabilities: "
      "CVE-2018-14847, CVE-2018-1156, CVE-2019-3924, CVE-2023-30799 @1:1"}},
    {"BugfixExcepted",
     {"  version: 6.40.9 (bugfix)\n"},
     {"error vulnerable-version: RouterOS 6.40.9 (bugfix) has known "
      "vulnerabilities: "
      "CVE-2019-3924, CVE-2023-30799 @1:1"}},
    {"LongTermFixed", {"  version: 6.48.7 (long-term)\n"}, {}},
    {"ChannelUnknown",
     {"  version: 6.48.7\n"},
     {"error vulnerable-version: RouterOS 6.48.7 has known vulnerabilities: "
      "CVE-2023-30799 @1:1"}},
    {"Seven", {"  version: 7.16.2 (stable)\n"}, {}},
    {"VersionUnreadable", {"  version: 7.16rc1\n"}, {}},
    {"ServicesFromATable",
     {"Flags: X - disabled, I - invalid\n"
      " #   NAME      PORT  ADDRESS\n"
      " 0   telnet      23\n"
      " 1 X ftp         21\n"
      " 2   ssh         22  10.0.0.0/8\n"
      " 3   winbox    8291\n"},
     {"warning service-cleartext: Services that send passwords in clear text "
      "are enabled: "
      "telnet @1:3",
      "info service-unrestricted: Management services accept any address: "
      "winbox @1:6"}},
    // A table that names other things too is not the list of services.
    {"ServicesAmongOtherNames",
     {" #   NAME      PORT\n"
      " 0   telnet      23\n"
      " 1   ftp         21\n"
      " 2   www         80\n"
      " 3   backup    8000\n"},
     {}},
    {"ServicesByTheDefaults",
     {kWhole +
      "/ip service\nset telnet disabled=yes\nset ftp disabled=yes\nset www "
      "address=10.0.0.0/8\nset api disabled=yes\nset api-ssl disabled=yes\n"
      "set winbox address=10.0.0.0/8\n"},
     {"warning input-unfiltered: The export has no firewall filter rules @1:1",
      "warning service-cleartext: Services that send passwords in clear text "
      "are enabled: www @1:11",
      "info service-unrestricted: Management services accept any address: ssh "
      "@1:1"}},
    {"ServicesUnknownFromAPartialExport",
     {"/ip service\nset telnet disabled=no\n"},
     {}},
    {"OpenResolver",
     {"/ip dns\nset allow-remote-requests=yes servers=1.1.1.1\n/ip firewall "
      "filter\n"
      "add chain=forward action=drop\n"},
     {"warning dns-open-resolver: The DNS server answers remote requests, and "
      "nothing filters "
      "input @1:2",
      "warning input-unfiltered: No firewall rule drops input to the router "
      "@1:1"}},
    {"ResolverBehindAFilter",
     {"/ip dns\nset allow-remote-requests=yes\n/ip firewall filter\n"
      "add chain=input action=drop in-interface-list=!LAN\n"},
     {"info dns-open-resolver: The DNS server answers remote requests, behind "
      "an input filter @1:2"}},
    // Of a filter's many rules, the one that drops input comes late, after
    // one that is not an `add`.
    {"ADropAmongManyRules",
     {"/ip dns\nset allow-remote-requests=yes\n/ip firewall filter\n"
      "set [ find ] log=no\nadd chain=forward action=accept\n"
      "add chain=input action=drop disabled=yes\n"
      "add chain=input action=accept\nadd chain=input action=reject\n"
      "add chain=input action=drop\n"},
     {"info dns-open-resolver: The DNS server answers remote requests, behind "
      "an input filter @1:2"}},
    {"ADisabledDropIsAbsent",
     {"/ip firewall filter\nadd chain=input action=drop disabled=yes\n"},
     {"warning input-unfiltered: No firewall rule drops input to the router "
      "@1:2"}},
    {"SocksProxySmbUpnpRomon",
     {"/ip socks\nset enabled=yes\n/ip proxy\nset enabled=yes\n/ip smb\nset "
      "enabled=no\n"
      "/ip upnp\nset enabled=yes\n/tool romon\nset enabled=yes\n"},
     {"error socks-enabled: A SOCKS proxy is enabled @1:2",
      "warning proxy-enabled: The web proxy is enabled @1:4",
      "info romon-enabled: RoMON is enabled @1:10",
      "info upnp-enabled: UPnP is enabled @1:8"}},
    {"ScriptDownloadAndImport",
     {"/system scheduler\nadd name=u on-event=\"/tool fetch "
      "url=http://x/a.rsc; /import a.rsc\"\n"},
     {"error script-download: A scheduled script downloads a script and runs "
      "it @1:2"}},
    {"ScriptDownloadThroughAScript",
     {"/system script\nadd name=get source=\"/tool fetch url=http://x/a.rsc\"\n"
      "add name=run source=\"/system script run get; /import a.rsc\"\n"
      "/system scheduler\nadd name=s on-event=get\n"},
     {"error script-download: A script downloads a script and runs it "
      "@1:3,1:2"}},
    {"SnmpDefaultCommunity",
     {kWhole + "/snmp\nset enabled=yes\n"},
     {"warning input-unfiltered: The export has no firewall filter rules @1:1",
      "warning service-cleartext: Services that send passwords in clear text "
      "are enabled: "
      "ftp, telnet, www @1:1",
      "warning snmp-default-community: SNMP is enabled with a default "
      "community @1:1",
      "info service-unrestricted: Management services accept any address: api, "
      "api-ssl, ssh, "
      "winbox @1:1"}},
    {"SmbEnabled",
     {"/ip smb\nset enabled=yes\n"},
     {"warning smb-enabled: SMB file sharing is enabled @1:2"}},
    {"SnmpPublicCommunity",
     {"/snmp community\nadd name=public addresses=0.0.0.0/0\n/snmp\nset "
      "enabled=yes\n"},
     {"warning snmp-default-community: SNMP is enabled with a default "
      "community @1:2"}},
    {"SnmpRenamed",
     {"/snmp community\nset [ find default=yes ] name=s3cret\n/snmp\nset "
      "enabled=yes\n"},
     {}},
    {"SshWeakCrypto",
     {"/ip ssh\nset strong-crypto=no\n"},
     {"info ssh-weak-crypto: SSH allows weak ciphers @1:2"}},
    {"ServicesEachOnItsLine",
     {kWhole +
      "/ip service\n"
      "set telnet address=\"\" disabled=no\n"
      "set ftp disabled=yes\nset www disabled=yes\nset www-ssl disabled=yes\n"
      "# kept for the NOC\n"
      "set ssh address=\"\" disabled=no\n"
      "set winbox address=10.0.0.0/8\nset api disabled=yes\n"
      "set api-ssl disabled=yes\n"},
     {"warning input-unfiltered: The export has no firewall filter rules @1:1",
      "warning service-cleartext: Services that send passwords in clear text "
      "are enabled: telnet @1:9",
      "info service-unrestricted: Management services accept any address: ssh "
      "@1:14"}},
    {"SnmpCommunityDisabled",
     {kWhole + "/snmp community\nset [ find default=yes ] disabled=yes\n"
               "add addresses=10.0.0.0/8 disabled=yes name=public\n/snmp\nset "
               "enabled=yes\n"},
     {"warning input-unfiltered: The export has no firewall filter rules @1:1",
      "warning service-cleartext: Services that send passwords in clear text "
      "are enabled: ftp, telnet, www @1:1",
      "info service-unrestricted: Management services accept any address: api, "
      "api-ssl, ssh, winbox @1:1"}},
    {"SnmpDefaultRenamedThenAPublicAdded",
     {"/snmp community\nset [ find default=yes ] name=s3cret\n"
      "add name=public addresses=0.0.0.0/0\n/snmp\nset enabled=yes\n"},
     {"warning snmp-default-community: SNMP is enabled with a default "
      "community @1:3"}},
    {"SnmpDefaultSetOnItsLine",
     {"/snmp community\nset [ find default=yes ] addresses=0.0.0.0/0\n"
      "/snmp\nset enabled=yes\n"},
     {"warning snmp-default-community: SNMP is enabled with a default "
      "community @1:2"}},
    {"FetchInV7sSlashForm",
     {"/system script\nadd name=ddns source=\"/tool/fetch url=http://x/a "
      "dst-path=a.txt\"\n"},
     {"warning script-download: A script downloads files with /tool fetch "
      "@1:2"}},
    {"FetchThatUploads",
     {"/system script\nadd name=b source=\"/tool fetch upload=yes "
      "src-path=b.backup url=ftp://x/; /import x.rsc\"\n"},
     {"info script-download: A script uploads a file with /tool fetch @1:2"}},
    {"FetchThatKeepsNothing",
     {"/system scheduler\nadd name=u on-event=\"/tool fetch "
      "url=http://x/update output=none; /import a.rsc\"\n"},
     {"info script-download: A script fetches a URL with /tool fetch @1:2"}},
    {"FetchCommentedOut",
     {"/system script\nadd name=s source=\"#/tool fetch url=http://x/a.rsc\r\n"
      ":log info hi\"\n"},
     {}},
    {"DisabledSchedulerRunsNothing",
     {"/system scheduler\nadd disabled=yes name=u on-event=\"/tool fetch "
      "url=http://x/a.rsc; /import a.rsc\"\n"},
     {"warning script-download: A script downloads files with /tool fetch "
      "@1:2"}},
    {"TheImportingScriptFirst",
     {"/system script\nadd name=get source=\"/tool fetch url=http://x/a.rsc\"\n"
      "add name=getter source=\":log info getter\"\n"
      "/system scheduler\nadd name=s on-event=\"/system script run get; "
      "/import a.rsc\"\n"},
     {"error script-download: A scheduled script downloads a script and runs "
      "it @1:5,1:2"}},
    {"ScheduledThroughTheScriptItRuns",
     {"/system script\nadd name=upd source=\"/tool fetch url=http://x/a.rsc; "
      "/import a.rsc\"\n"
      "add name=ping source=\"/tool fetch url=http://x/ping keep-result=no\"\n"
      "/system scheduler\nadd name=s on-event=\"/system script run upd\"\n"},
     {"error script-download: A scheduled script downloads a script and runs "
      "it @1:2,1:3"}},
    {"DnsAcceptedBeforeTheDrop",
     {"/ip dns\nset allow-remote-requests=yes\n/ip firewall filter\n"
      "add action=accept chain=forward\n"
      "add action=accept chain=input dst-port=53 protocol=udp\n"
      "add action=drop chain=input\n"},
     {"warning dns-open-resolver: The DNS server answers remote requests, and "
      "an input rule accepts them from any address @1:2,1:5"}},
    {"DnsAcceptedFromTheLanOnly",
     {"/ip dns\nset allow-remote-requests=yes\n/ip firewall filter\n"
      "add action=accept chain=input dst-port=53 in-interface-list=LAN "
      "protocol=udp\n"
      "add action=drop chain=input\n"},
     {"info dns-open-resolver: The DNS server answers remote requests, behind "
      "an input filter @1:2"}},
    {"DnsInAPartialExportWithNoFilter",
     {"/ip dns\nset allow-remote-requests=yes\n"},
     {"warning dns-open-resolver: The DNS server answers remote requests, and "
      "the export shows no firewall filter @1:2"}},
    {"SshWeakListsAndNone",
     {"/ip ssh\nset allow-none-crypto=yes ciphers=aes-ctr,3des-cbc "
      "strong-crypto=yes\n"},
     {"info ssh-weak-crypto: SSH allows weak ciphers @1:2"}},
    {"SshStrong",
     {"/ip ssh\nset allow-none-crypto=no ciphers=aes-gcm,aes-ctr "
      "host-key-type=ed25519 strong-crypto=yes\n"},
     {}},
    {"VersionAffectedInEitherChannel",
     {"  version: 6.44.1\n"},
     {"error vulnerable-version: RouterOS 6.44.1 has known vulnerabilities: "
      "CVE-2023-30799 @1:1"}},
    {"NothingWithoutTheSections", {"just words\n"}, {}},
};
INSTANTIATE_TEST_SUITE_P(Security, FindingsTest, testing::ValuesIn(kSecurity),
                         caseName);

const Case kSniffer[] = {
    {"SnifferStreamsToAServer",
     {"/tool sniffer\nset streaming-enabled=yes "
      "streaming-server=203.0.113.7\n"},
     {"warning sniffer-streaming: The packet sniffer streams what it captures "
      "to 203.0.113.7 @1:2"}},
    {"SnifferStreamingOff",
     {"/tool sniffer\nset streaming-enabled=no streaming-server=203.0.113.7\n"},
     {}},
    // The server is 0.0.0.0 by default, and v7 writes its port with it.
    {"SnifferWithTheDefaultServer",
     {"/tool sniffer\nset streaming-enabled=yes\n"},
     {}},
    {"SnifferToNoHost",
     {"/tool sniffer\nset streaming-enabled=yes "
      "streaming-server=0.0.0.0:37008\n"},
     {}},
    {"SnifferToNoHostInIpv6",
     {"/tool sniffer\nset streaming-enabled=yes streaming-server=::\n"},
     {}},
    // Each line that sets one of the two is evidence, in file order.
    {"SnifferSetOnTwoLines",
     {"/tool sniffer\nset streaming-server=198.51.100.9:37008\n"
      "set filter-interface=ether1 streaming-enabled=yes\n"},
     {"warning sniffer-streaming: The packet sniffer streams what it captures "
      "to 198.51.100.9:37008 @1:2,1:3"}},
    // The last line that sets it is the one that holds.
    {"SnifferStreamingTurnedOffLater",
     {"/tool sniffer\nset streaming-enabled=yes streaming-server=203.0.113.7\n"
      "set streaming-enabled=no\n"},
     {}},
    {"SnifferAcrossExports",
     {"/tool sniffer\nset streaming-server=203.0.113.7\n",
      "/tool sniffer\nset streaming-enabled=yes\n"},
     {"warning sniffer-streaming: The packet sniffer streams what it captures "
      "to 203.0.113.7 @1:2,2:2"}},
};
INSTANTIATE_TEST_SUITE_P(Sniffer, FindingsTest, testing::ValuesIn(kSniffer),
                         caseName);

// What a finding's detail says, and does not say, of what was read.
TEST(FindingsTest, DetailsSayWhatWasRead) {
  // `says` tells whether the phrase must be in the detail or must be absent. The two version cases
  // form such a pair: 6.44.1 is affected in either channel, so a missing channel is not mentioned,
  // while 6.48.7 is affected only outside long-term, so it is.
  const struct {
    const char* name;
    std::string text;
    const char* id;
    const char* said;
    bool says;
  } cases[] = {
      {"ChannelThatDoesNotMatter", "  version: 6.44.1\n", "vulnerable-version",
       "does not say its channel", false},
      {"ChannelThatMatters", "  version: 6.48.7\n", "vulnerable-version",
       "does not say its channel", true},
      {"ADefaultRead", kWhole + "/ip service\nset www disabled=yes\n",
       "service-cleartext", "No line of the export sets ftp, telnet, and",
       true},
      {"EveryServiceSet",
       kWhole + "/ip service\nset telnet disabled=no\nset ftp disabled=yes\n"
                "set www disabled=yes\n",
       "service-cleartext", "No line of the export sets", false},
      {"StorageIsNotMemory",
       "  free-hdd-space: 1196.0KiB\n total-hdd-space: 16.0MiB\n",
       "storage-low", "leak", false},
      {"ADisabledScheduler",
       "/system scheduler\nadd disabled=yes name=u on-event=\"/tool fetch "
       "url=http://x/a\"\n",
       "script-download", "is disabled (disabled=yes)", true},
      {"WhatEachFetchDoes",
       "/system script\nadd name=a source=\"/tool fetch url=http://x/a\"\n"
       "add name=b source=\"/tool fetch upload=yes url=ftp://x/\"\n",
       "script-download", "downloads files, uploads a file", true},
      {"TheSshSettingsNamed",
       "/ip ssh\nset allow-none-crypto=yes host-key-type=null\n",
       "ssh-weak-crypto", "allow-none-crypto=yes, host-key-type=null", true},
  };
  for (const auto& c : cases) {
    FindingsReader reader;
    // The vector made from `c.text` is gone once this call returns, before finish() runs, so the
    // reader must hold its own copy of whatever it still needs.
    addSection(reader, {c.text}, 0);
    const std::vector<Finding> found = reader.finish();
    const auto it =
        std::find_if(found.begin(), found.end(),
                     [&](const Finding& f) { return f.id == c.id; });
    // `it` is dereferenced next, so a missing finding has to end the test here, which an EXPECT
    // would not do.
    ASSERT_NE(it, found.end()) << c.name;
    EXPECT_EQ(it->detail.find(c.said) != std::string::npos, c.says)
        << c.name << ": " << it->detail;
  }
}

TEST(FindingsPartTest, APartCutOrChangedAddsNothing) {
  FindingsReader reader;
  // An export and a log together put both settings and log evidence into the part, so the cuts
  // below fall in data of different kinds.
  const std::vector<std::string> texts = {
      "# 2025-01-01 10:00:00 by RouterOS 6.40.1\n/ip socks\nset enabled=yes\n",
      repeat("jan/02/2025 10:00:00 system,critical kernel failure\n", 30)};
  for (size_t k = 0; k < texts.size(); k++) addSection(reader, texts, k);
  const std::string part = reader.part();
  // Tries every shorter length, from 0 to one byte less than the whole. A refused part must also
  // leave the reader as it was: if the readable beginning were kept, finish() could report from
  // half of the data. Length 0 is refused too, so a reader that has read nothing still has to
  // write a part that is not empty.
  for (size_t n = 0; n < part.size(); n++) {
    FindingsReader cut;
    EXPECT_FALSE(cut.addPart(part.substr(0, n))) << n;
    EXPECT_TRUE(cut.finish().empty()) << n;
  }
  FindingsReader longer;
  // Bytes left over after a complete part are refused as well, not skipped.
  EXPECT_FALSE(longer.addPart(part + "x"));
  // The log's evidence is its latest 20 and its count, and no more.
  FindingsReader whole;
  ASSERT_TRUE(whole.addPart(part));
  const std::vector<Finding> found = whole.finish();
  // Shows that the full part does give findings, so the empty results above come from the refusals
  // and not from texts in which nothing is found.
  ASSERT_FALSE(found.empty());
  EXPECT_LT(part.size(), 3000u);
}

// An export's records of the menus that no rule reads are not kept: an
// export can hold millions of them.
TEST(FindingsPartTest, AnExportKeepsOnlyTheMenusTheRulesRead) {
  FindingsReader reader;
  const std::vector<std::string> texts = {
      "/interface ethernet\n" +
      repeat("set [ find default-name=ether1 ] comment=\"a long comment\"\n",
             1000) +
      "/ip socks\nset enabled=yes\n"};
  addSection(reader, texts, 0);
  // Under 1,000 bytes for 1,000 unused records leaves less than one byte for each, so the part
  // cannot hold even a trace of every one.
  EXPECT_LT(reader.part().size(), 1000u);
  EXPECT_EQ(textsOf(reader.finish()),
            std::vector<std::string>{
                "error socks-enabled: A SOCKS proxy is enabled @1:1003"});
}

TEST(VersionNumbersTest, Forms) {
  // The channel in parentheses is ignored, and two or three numbers are read. An empty result
  // means that the text is no readable version: `7.16rc1` gives nothing rather than 7 and 16, in
  // line with the VersionUnreadable case above, and a single number such as `7` is not enough.
  EXPECT_EQ(versionNumbers("6.48.6 (long-term)"), (std::vector<int>{6, 48, 6}));
  EXPECT_EQ(versionNumbers("7.16"), (std::vector<int>{7, 16}));
  EXPECT_EQ(versionNumbers("7.16rc1"), std::vector<int>());
  EXPECT_EQ(versionNumbers("seven"), std::vector<int>());
  EXPECT_EQ(versionNumbers("7"), std::vector<int>());
}

}  // namespace
}  // namespace rifcat
