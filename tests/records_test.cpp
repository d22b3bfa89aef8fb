/*
 * Feeds short texts of RouterOS prints and exports to the record reader and compares the outcome
 * with expected text. A Case goes through readRecords and render, and the same text is then fed
 * again in other pieces, with the single read as the yardstick. Later tests work on records read
 * the same way: values become numbers and durations for sorting, two sets of records are compared,
 * and records are laid out as tables with sorted and filtered rows. The expected strings of the
 * case tables are written in render's notation, so a change to render changes what they mean.
 */
#include "rifcat/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "rifcat/record_table.h"

namespace rifcat {
namespace {

// Escapes just the LF, the double quote and the backslash, so that a value stays on one line and
// its end can be told. Other bytes pass as they are, which is why an expected string below can
// hold a real tab. The value a"b comes out as "a\"b".
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A record as one line: @line #index flags ;comment !note menu|verb|target
// then key="value" (a bare key for no value).
std::string render(const Record& r) {
  // The parts are written in a fixed order, whatever their order in the text read, and a part that
  // is absent leaves no trace. A comment that is present but empty still shows, as ;"", so the
  // cases can tell it from none.
  std::string out = "@";
  out += std::to_string(r.line);
  if (r.index) {
    out += " #";
    out += std::to_string(*r.index);
  }
  if (!r.flags.empty()) {
    out += ' ';
    out += r.flags;
  }
  if (r.comment) {
    out += " ;";
    out += quoted(*r.comment);
  }
  if (r.note) {
    out += " !";
    out += quoted(*r.note);
  }
  // One of the three is enough to print them all, with a dash for a missing one: an add with no
  // target gives "/ip pool|add|-". A record of a print has none of them and skips the block.
  if (r.menu || r.verb || r.target) {
    for (const auto* part : {&r.menu, &r.verb, &r.target}) {
      // The addresses are compared, not the texts, so the blank goes before the menu alone and the
      // other two parts get the bar.
      out += part == &r.menu ? ' ' : '|';
      out += part->value_or("-");
    }
  }
  for (const RecordField& f : r.fields) {
    out += ' ';
    out += f.key;
    // Having no value differs from having an empty one: the word bare in an export renders as
    // bare, while an empty cell renders as l2mtu="".
    if (f.value) {
      out += '=';
      out += quoted(*f.value);
    }
  }
  return out;
}

// The first entry holds the form's name and the legend, as in "table X:disabled R:running"; then
// come the header lines of an export and then the records. A text in which no form is found gives
// one empty entry, hence {""} in the cases. Since the legend is part of the result, a lost or
// reordered flag fails the comparison too.
std::vector<std::string> render(const Records& records) {
  std::string head(recordFormName(records.form));
  for (const RecordFlag& f : records.flags) {
    head += " ";
    head += f.character;
    head += ":" + f.name;
  }
  std::vector<std::string> out{head};
  for (const std::string& h : records.header) out.push_back("# " + h);
  for (const Record& r : records.records) out.push_back(render(r));
  return out;
}

// The name becomes part of the test's name, text is the input, and want is the whole list render
// makes of it, with the form and legend as its first entry.
struct Case {
  const char* name;
  const char* text;
  std::vector<std::string> want;
};

// Each Case of the tables below runs through both of the parameterized tests that follow, so a new
// Case is also checked for how it is fed.
class RecordsTest : public testing::TestWithParam<Case> {};

TEST_P(RecordsTest, Reads) {
  const Case& c = GetParam();
  EXPECT_EQ(render(readRecords(c.text)), c.want);
}

// The same text fed a byte at a time, and cut in two at every place; and
// fed a byte at a time with the records done taken after each; and read
// in slices.
TEST_P(RecordsTest, SameRecordsHoweverFed) {
  // A std::string is made from the literal so that it has a size and can be cut into views; those
  // views stay valid as long as it lives.
  const std::string text = GetParam().text;
  const Records read = readRecords(text);
  const std::vector<std::string> whole = render(read);
  RecordReader bytes;
  // The view points at the loop's own copy of the byte, which is gone after the step. The reader
  // therefore has to copy what it needs before feed returns.
  for (char c : text) bytes.feed(std::string_view(&c, 1));
  EXPECT_EQ(render(bytes.finish()), whole);
  RecordReader taking;
  std::vector<Record> taken;
  for (char c : text) {
    taking.feed(std::string_view(&c, 1));
    // Takes the finished records after each byte and gathers them in taken. One handed over too
    // early, while a later line could still add to it, would render differently from the whole
    // read.
    taking.takeDone(taken);
    if (!taken.empty()) {
      // The form must be settled by the time the first record is handed out, as a caller that
      // takes records along the way has nothing else to tell it how to show them.
      EXPECT_EQ(taking.form(), read.form);
    }
  }
  // What finish returns has the form, the legend and the header, but just the records not taken
  // yet. They come last in the text, so they are appended to taken, and the joined list is put
  // back in rest to be rendered as a whole.
  Records rest = taking.finish();
  taken.insert(taken.end(), std::make_move_iterator(rest.records.begin()),
               std::make_move_iterator(rest.records.end()));
  rest.records = std::move(taken);
  EXPECT_EQ(render(rest), whole);
  // Read in slices, the pieces handed on make the records read whole.
  for (const size_t slice : {size_t{1}, size_t{7}, text.size() + 1}) {
    // The slice sizes are one byte, a few bytes, and one more than the text has, which puts it all
    // in a single slice and still gives a size above zero for the empty text.
    RecordSlices slices(text, slice);
    std::vector<Record> handed;
    // When next returns false the loop ends without copying the piece: what piece then holds is
    // picked up after the loop. Copying it in both places would double those records.
    while (slices.next()) {
      if (!slices.piece().records.empty()) {
        EXPECT_EQ(slices.piece().form, read.form);
      }
      handed.insert(handed.end(), slices.piece().records.begin(),
                    slices.piece().records.end());
    }
    // A copy, since the records handed on earlier have to go in front of it to restore the order
    // of the text. The last piece must also carry the form, the legend and the header, or the
    // rendering would not match.
    Records last = slices.piece();
    EXPECT_EQ(slices.legend().size(), read.flags.size());
    last.records.insert(last.records.begin(), handed.begin(), handed.end());
    ASSERT_EQ(render(last), whole) << "slices of " << slice;
  }
  // Both ends are included, so one of the two feeds is empty at cut 0 and at the text's size; an
  // empty feed must change nothing. The cuts also fall inside line ends, escapes and characters of
  // several bytes.
  for (size_t cut = 0; cut <= text.size(); cut++) {
    RecordReader two;
    two.feed(std::string_view(text).substr(0, cut));
    two.feed(std::string_view(text).substr(cut));
    // Stops at the first bad cut, since one mistake would often fail at many places and bury the
    // message that matters.
    ASSERT_EQ(render(two.finish()), whole) << "cut at " << cut;
  }
}

// GoogleTest takes letters, digits and underscores in these names and wants them unique within an
// instantiation, so a Case's name has to keep to that.
std::string caseName(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// Texts with nothing to read as records. Some come close: the log line has x=1 y=2 in it, and the
// hex dump has a word and a colon at the start of its lines, yet neither makes a record. The
// expected list is a single empty entry, for no form, no legend and no records.
const Case kForms[] = {
    {"Empty", "", {""}},
    {"FreeText", "Hello there\nno records here\n", {""}},
    {"LogLineWithPairIsNotAnItem", "12:00:01 script,info x=1 y=2\n", {""}},
    {"HexDumpIsNotAnItem", "0000: 41 42 43\n0010: 44\n", {""}},
    {"OnlyNoise",
     "12:00:01 echo: system,info hi\nsyntax error (line 1 column 5)\n",
     {""}},
};
INSTANTIATE_TEST_SUITE_P(Forms, RecordsTest, testing::ValuesIn(kForms),
                         caseName);

const Case kTables[] = {
    {"V6WithCommentAfterPrefix",
     "Flags: X - disabled, I - invalid, D - dynamic \n"
     " #   ADDRESS            NETWORK         INTERFACE\n"
     " 0   ;;; defconf\n"
     "     192.168.88.1/24    192.168.88.0    bridge\n"
     " 1 D 10.0.0.5/24        10.0.0.0        ether1\n",
     {"table X:disabled I:invalid D:dynamic",
      "@3 #0 ;\"defconf\" address=\"192.168.88.1/24\" network=\"192.168.88.0\" "
      "interface=\"bridge\"",
      "@5 #1 D address=\"10.0.0.5/24\" network=\"10.0.0.0\" "
      "interface=\"ether1\""}},
    {"V7CommentLineAndColumns",
     "Flags: D - DYNAMIC; X - DISABLED, R - RUNNING\n"
     "Columns: ADDRESS, NETWORK, INTERFACE\n"
     "#   ADDRESS          NETWORK       INTERFACE\n"
     ";;; defconf\n"
     "0   192.168.88.1/24  192.168.88.0  bridge\n"
     "1 D 10.0.0.5/24      10.0.0.0      ether1\n",
     {"table D:dynamic X:disabled R:running",
      "@4 #0 ;\"defconf\" address=\"192.168.88.1/24\" network=\"192.168.88.0\" "
      "interface=\"bridge\"",
      "@6 #1 D address=\"10.0.0.5/24\" network=\"10.0.0.0\" "
      "interface=\"ether1\""}},
    {"V7ShortHeaderTakesColumnsName",
     "Columns: NAME, TYPE, ACTUAL-MTU, MAC-ADDRESS\n"
     "#  NAME    TYPE   ACTUAL-M  MAC-ADD\n"
     "0  ether1  ether      1500  AA:BB:CC:DD:EE:01\n",
     {"table",
      "@3 #0 name=\"ether1\" type=\"ether\" actual-mtu=\"1500\" "
      "mac-address=\"AA:BB:CC:DD:EE:01\""}},
    {"V6DotsRemovedFromKey",
     " #   NAME        REMOTE-ADDR...\n"
     " 0   peer1       10.1.1.1\n",
     {"table", "@2 #0 name=\"peer1\" remote-addr=\"10.1.1.1\""}},
    {"RightAlignedNumberStartsLeftOfHeader",
     " #   NAME      MTU  L2MTU\n"
     " 0   ether1   1500   1598\n"
     " 1   lo      65536\n",
     {"table", "@2 #0 name=\"ether1\" mtu=\"1500\" l2mtu=\"1598\"",
      "@3 #1 name=\"lo\" mtu=\"65536\" l2mtu=\"\""}},
    {"FlagWrittenIntoSeparatingBlank",
     "Flags: X - disabled, I - invalid\n"
     "#   NAME\n"
     "3 XI ether1\n"
     "10  ether2\n",
     {"table X:disabled I:invalid", "@3 #3 XI name=\"ether1\"",
      "@4 #10 name=\"ether2\""}},
    {"FlagsInLegendOrderUnknownAfter",
     "Flags: X - disabled, R - running\n"
     " #    NAME\n"
     " 0 ZRX ether1\n",
     {"table X:disabled R:running", "@3 #0 XRZ name=\"ether1\""}},
    {"RowsWithoutIndexAndCellsWithBlanks",
     "NAME         VALUE\n"
     "first one    a b\n"
     "second       c\n",
     {"table", "@2 name=\"first one\" value=\"a b\"",
      "@3 name=\"second\" value=\"c\""}},
    {"ContinuationRowAddsAfterLF",
     " #  DST-ADDRESS     GATEWAY\n"
     " 0  0.0.0.0/0       10.0.0.1\n"
     "                    10.0.0.2\n",
     {"table",
      "@2 #0 dst-address=\"0.0.0.0/0\" gateway=\"10.0.0.1\\n10.0.0.2\""}},
    {"RepeatedHeaderSkippedAndLineOfPairs",
     "  SEQ HOST        SIZE TTL\n"
     "    0 8.8.8.8       56 117\n"
     "  SEQ HOST        SIZE TTL\n"
     "    1 8.8.8.8       56 117\n"
     "    sent=2 received=2 packet-loss=0%\n",
     {"table", "@2 seq=\"0\" host=\"8.8.8.8\" size=\"56\" ttl=\"117\"",
      "@4 seq=\"1\" host=\"8.8.8.8\" size=\"56\" ttl=\"117\"",
      "@5 sent=\"2\" received=\"2\" packet-loss=\"0%\""}},
    {"CommentGoesOnOverLinesThatAreNotRows",
     " #   NAME\n"
     " 0   ;;; a long comment\n"
     "         that wraps\n"
     "     ether1\n",
     {"table", "@2 #0 ;\"a long comment\\nthat wraps\" name=\"ether1\""}},
    {"NoiseNeitherEndsNorContinues",
     " #  NAME    MTU\n"
     " 0  ether1  1500\n"
     "jan/02/2025 12:00:00 echo: system,info hi\n"
     "bad command name foo (line 1 column 1)\n"
     "            9000\n",
     {"table", "@2 #0 name=\"ether1\" mtu=\"1500\\n9000\""}},
    {"RowThatGoesOnAfterALineOfPairs",
     " #  NAME    MTU\n"
     "  name=\"a\"1500\n"
     "            9000\n",
     {"table", "@2 name=\"a\" 1500"}},
    {"MultiLineLegend",
     "Flags: X - disabled, A - active, D - dynamic, \n"
     "C - connect, S - static\n"
     " B - blackhole\n"
     " #   DST-ADDRESS\n"
     " 0 ADS 0.0.0.0/0\n",
     {"table X:disabled A:active D:dynamic C:connect S:static B:blackhole",
      "@5 #0 ADS dst-address=\"0.0.0.0/0\""}},
    {"SharedNamesAndSymbols",
     "Flags: c, s, y - COPY; * - DEFAULT, + - EXTRA\n"
     "#   NAME\n"
     "0 c*  one\n",
     {"table c:copy s:copy y:copy *:default +:extra", "@3 #0 c* name=\"one\""}},
};
INSTANTIATE_TEST_SUITE_P(Tables, RecordsTest, testing::ValuesIn(kTables),
                         caseName);

// Records of key=value pairs, in the detail and terse forms. A comment goes to the record's
// comment, not to its fields, so comment="" shows as ;"". A key that starts with a dot takes the
// group of the key before it: .ft after security.authentication-types is security.ft. Escapes are
// decoded inside quotes, where \41 gives A, and an unknown one such as \q keeps its backslash;
// without quotes \C3 stays as written. Bytes that are not UTF-8 become U+FFFD, one for each. With
// a legend that lacks q, the q after X is a bare key and no flag.
const Case kListings[] = {
    {"V6Detail",
     "Flags: X - disabled, R - running \n"
     " 0  R name=\"ether1\" mtu=1500 \n"
     "      mac-address=AA:BB:CC:DD:EE:01 comment=\"\"\n"
     "\n"
     " 1 X  ;;; spare port\n"
     "      two lines\n"
     "      name=\"ether2\" mtu=1500\n",
     {"detail X:disabled R:running",
      "@2 #0 R ;\"\" name=\"ether1\" mtu=\"1500\" "
      "mac-address=\"AA:BB:CC:DD:EE:01\"",
      "@5 #1 X ;\"spare port\\ntwo lines\" name=\"ether2\" mtu=\"1500\""}},
    {"WrappedQuotedValueMadeWhole",
     " 0   name=\"a\" source=\"line one\n"
     "      line two\" policy=read\n",
     {"detail",
      "@1 #0 name=\"a\" source=\"line one line two\" policy=\"read\""}},
    {"UnquotedValueKeepsInnerBlanks",
     " 0 A dst-address=0.0.0.0/0 gateway-status=10.0.0.1 reachable via  ether1 "
     "distance=1\n"
     "      scope=30\n",
     {"detail",
      "@1 #0 A dst-address=\"0.0.0.0/0\" gateway-status=\"10.0.0.1 reachable "
      "via  "
      "ether1\" distance=\"1\" scope=\"30\""}},
    {"V7DottedKeysAndEmptyValue",
     " 0   name=\"home\" security.authentication-types=wpa2-psk "
     ".passphrase=\"x y\"\n"
     "      .ft=no comment=\n"
     "\n"
     " 1   name=\"guest\"\n",
     {"detail",
      "@1 #0 ;\"\" name=\"home\" security.authentication-types=\"wpa2-psk\" "
      "security.passphrase=\"x y\" security.ft=\"no\"",
      "@4 #1 name=\"guest\""}},
    {"LogPrintedInDetail",
     " time=jul/19 14:27:01 topics=script,info message=\"say \\\"hi\\\"\"\n"
     "\n"
     " time=jul/19 14:28:00 topics=system,error,critical message=\"oops\"\n",
     {"detail",
      "@1 time=\"jul/19 14:27:01\" topics=\"script,info\" message=\"say "
      "\\\"hi\\\"\"",
      "@3 time=\"jul/19 14:28:00\" topics=\"system,error,critical\" "
      "message=\"oops\""}},
    {"Terse",
     "0   R name=ether1 mtu=1500 comment=uplink\n"
     "1  XS name=ether2 mtu=1500\n"
     "   name=dyn\n",
     {"terse", "@1 #0 R ;\"uplink\" name=\"ether1\" mtu=\"1500\"",
      "@2 #1 XS name=\"ether2\" mtu=\"1500\"", "@3 name=\"dyn\""}},
    {"QuotedEscapes",
     "0 name=\"a\\\"b\\\\c\\$d\\?e\\_f\\n\\t\\a\\41\\C3\\A9\\q\" "
     "x=caf\\C3\\A9\n",
     {"terse",
      "@1 #0 name=\"a\\\"b\\\\c$d?e f\\n\t\aA\xC3\xA9\\\\q\" "
      "x=\"caf\\\\C3\\\\A9\""}},
    {"LowerCaseFlagsAfterTheIndex",
     " 0 A S  dst-address=0.0.0.0/0\n"
     " 1  Db  dst-address=0.0.0.0/0 distance=20\n"
     "0 SAC protocol=tcp\n"
     "1 S Cs protocol=icmp\n",
     {"terse", "@1 #0 AS dst-address=\"0.0.0.0/0\"",
      "@2 #1 Db dst-address=\"0.0.0.0/0\" distance=\"20\"",
      "@3 #0 SAC protocol=\"tcp\"", "@4 #1 SCs protocol=\"icmp\""}},
    {"TerseRowsWithNoIndex",
     "0  S dst-address=10.0.0.0/8\n"
     "DAc dst-address=192.168.1.0/24 gateway=bridge\n"
     "DAv dst-address=0.0.0.0/0\n",
     {"terse", "@1 #0 S dst-address=\"10.0.0.0/8\"",
      "@2 DAc dst-address=\"192.168.1.0/24\" gateway=\"bridge\"",
      "@3 DAv dst-address=\"0.0.0.0/0\""}},
    {"TerseCommentThatWraps",
     "0 name=a\n"
     "1 X ;;; spare\n"
     "second line\n"
     "2 name=c\n",
     {"terse", "@1 #0 name=\"a\"", "@2 #1 X ;\"spare\\nsecond line\"",
      "@4 #2 name=\"c\""}},
    {"LegendKeepsItsOwnLowerCaseFlags",
     "Flags: X - disabled, s - static\n"
     " 0 Xs name=a\n"
     " 1 X q name=b\n",
     {"detail X:disabled s:static", "@2 #0 Xs name=\"a\"",
      "@3 #1 X q name=\"b\""}},
    {"LineThatStartsWithACR",
     "0 name=a\n\r  n=2\n",
     {"terse", "@1 #0 name=\"a\"", "@2 n=\"2\""}},
    {"TextBeforeThePairsIsABareKey",
     "0 name=a\n1 not-a-flag name=b\n",
     {"terse", "@1 #0 name=\"a\"", "@2 #1 not-a-flag name=\"b\""}},
    {"BytesThatAreNotUtf8",
     "0 name=\"\\FF\\C3\" raw=\xE9t\xE9\n",
     {"terse",
      "@1 #0 name=\"\xEF\xBF\xBD\xEF\xBF\xBD\" "
      "raw=\"\xEF\xBF\xBDt\xEF\xBF\xBD\""}},
};
// The byte-wise feeding matters here for blank lines, wrapped quoted values and a CR after an LF,
// where the next byte decides how the last one is taken.
INSTANTIATE_TEST_SUITE_P(Listings, RecordsTest, testing::ValuesIn(kListings),
                         caseName);

// One key and value to a line, which together make a single record. The value starts after the
// first colon, so "text: first: part" keeps "first: part". The line "more: here" goes on with the
// value above it, after an LF, although it has a colon of its own. Keys are put in lower case, so
// Size becomes size, and a comment line in front belongs to the record.
const Case kItems[] = {
    {"ResourcePrint",
     "                   uptime: 6w5d11h55m45s\n"
     "                  version: 6.48.6 (long-term)\n"
     "              free-memory: 40.2MiB\n"
     "        architecture-name: mipsbe\n",
     {"item",
      "@1 uptime=\"6w5d11h55m45s\" version=\"6.48.6 (long-term)\" "
      "free-memory=\"40.2MiB\" architecture-name=\"mipsbe\""}},
    {"ValueGoesOnAndCommentLeads",
     ";;; the note\n"
     "   name: one\n"
     "   text: first: part\n"
     "     more: here\n"
     "   Size: 2\n",
     {"item",
      "@1 ;\"the note\" name=\"one\" text=\"first: part\\nmore: here\" "
      "size=\"2\""}},
};
// The single record of an item grows until the text ends, so the tests of feeding check that lines
// read late still join the fields read before them.
INSTANTIATE_TEST_SUITE_P(Items, RecordsTest, testing::ValuesIn(kItems),
                         caseName);

const Case kExports[] = {
    {"HeaderMenusNotesAndTargets",
     "# jul/21/2023 09:42:42 by RouterOS 6.48.6\n"
     "# software id = ABCD-1234\n"
     "#\n"
     "/interface ethernet\n"
     "set [ find default-name=ether1 ] comment=wan name=\"ether 1\"\n"
     "# poe-out status: short_circuit\n"
     "#   second note\n"
     "set [ find default-name=ether5 ] poe-out=off\n"
     "/ip firewall address-list add address=10.0.0.0/8 list=\\\n"
     "    lan\n"
     "/ip service\n"
     "set telnet disabled=yes\n"
     "remove *1A\n"
     "add !keepalive-timeout name=caf\\C3\\A9 bare\n",
     {"export", "# jul/21/2023 09:42:42 by RouterOS 6.48.6",
      "# software id = ABCD-1234", "# ",
      "@5 ;\"wan\" /interface ethernet|set|[ find default-name=ether1 ] "
      "name=\"ether 1\"",
      "@6 !\"poe-out status: short_circuit\\n  second note\" "
      "/interface ethernet|set|[ find default-name=ether5 ] poe-out=\"off\"",
      "@9 /ip firewall address-list|add|- address=\"10.0.0.0/8\" list=\"lan\"",
      "@12 /ip service|set|telnet disabled=\"yes\"",
      "@13 /ip service|remove|*1A",
      "@14 /ip service|add|- !keepalive-timeout name=\"caf\xC3\xA9\" bare"}},
    {"BreakInsideQuotedString",
     "/system script\n"
     "add name=s source=\":log info \\\"a\\\n"
     "    b\\\"\"\n",
     {"export",
      "@2 /system script|add|- name=\"s\" source=\":log info \\\"ab\\\"\""}},
    {"EvenBackslashesDoNotGoOn",
     "/a\nadd x=\\\\\\\\\nadd y=1\n",
     {"export", "@2 /a|add|- x=\"\\\\\\\\\"", "@3 /a|add|- y=\"1\""}},
    {"HeaderOnly",
     "# 2023-07-21 09:42:42 by RouterOS 7.12\n# model = RB750Gr3\n",
     {"export", "# 2023-07-21 09:42:42 by RouterOS 7.12",
      "# model = RB750Gr3"}},
    {"QuotedTargetWithItsBlanks",
     "/interface wireless nstreme\n"
     "set \"wlan 2Ghz\" enable-polling=no\n",
     {"export",
      "@2 /interface wireless nstreme|set|\"wlan 2Ghz\" "
      "enable-polling=\"no\""}},
    {"BracketedValueToItsBracket",
     "/ip dhcp-server network\n"
     "set numbers=[ find comment=\"a ]\" [ x ] ] dns-server=10.0.0.1 "
     "basic-rates-a/g=6Mbps\n",
     {"export",
      "@2 /ip dhcp-server network|set|- numbers=\"[ find comment=\\\"a ]\\\" "
      "[ x ] ]\" dns-server=\"10.0.0.1\" basic-rates-a/g=\"6Mbps\""}},
    {"ScriptTextIsNoCommand",
     "# by RouterOS 7.9.2\n"
     ":if ([/interface bridge find name=b] = \"\") do={\n"
     "/interface bridge add name=b\n"
     "}\n"
     "/ip pool\n"
     "add name=p\n"
     "    /ip firewall {\n"
     "    filter add chain=input\n"
     "    }\n"
     ":delay 5\n"
     "add name=q\n",
     {"export", "# by RouterOS 7.9.2", "@6 /ip pool|add|- name=\"p\"",
      "@11 /ip pool|add|- name=\"q\""}},
    {"ACommandThatOpensBraces",
     "/system script\n"
     "add name=x source={\n"
     "/tool fetch url=http://x/a.rsc\n"
     "/import a.rsc\n"
     "}\n"
     "add name=y\n",
     {"export", "@2 /system script|add|- name=\"x\" source=\"{\"",
      "@6 /system script|add|- name=\"y\""}},
    {"DefaultConfigurationPrintHasNoCommands",
     "# sep/16/2021 13:26:19 by RouterOS 6.48.4\n"
     "            script: #| Welcome to RouterOS!\n"
     "                    /ip firewall {\n"
     "                      filter add chain=input action=accept\n",
     {"export", "# sep/16/2021 13:26:19 by RouterOS 6.48.4"}},
    {"SlashFormAndTheVerbBeforeItsPairs",
     "/interface/bridge/port/set [ find interface=wlan1 ] bridge=b\n"
     "/tool fetch url=\"http://x/y\" dst-path=a\n",
     {"export",
      "@1 /interface bridge port|set|[ find interface=wlan1 ] bridge=\"b\"",
      "@2 /tool|fetch|- url=\"http://x/y\" dst-path=\"a\""}},
    {"HashLinesWithoutRouterOSAreNotExport",
     "# just a note\n# another\n",
     {""}},
};
// Joined lines and braces span several lines here, so a cut inside them shows whether the reader
// keeps its state from one feed to the next.
INSTANTIATE_TEST_SUITE_P(Exports, RecordsTest, testing::ValuesIn(kExports),
                         caseName);

TEST(RecordsTest, EachFieldOnItsLine) {
  const struct {
    const char* name;
    const char* text;
    // Counts from zero among the records read, while want counts lines from one.
    size_t record;
    const char* key;
    uint64_t want;
  } cases[] = {
      {"Item", "     uptime: 1d\nfree-memory: 31.9MiB\n", 0, "free-memory", 2},
      {"ItemValueGoesOn", "  a: x\n  b: y\n     more\n  c: z\n", 0, "c", 4},
      {"Detail", " 0 name=a\n      mtu=1500\n\n 1 name=b\n", 0, "mtu", 2},
      {"DetailAfterComment", " 0 ;;; c\n      d\n      mtu=1\n", 0, "mtu", 3},
      {"Terse", "0 name=a\n1 name=b mtu=1\n", 1, "mtu", 2},
      {"TableRowAfterItsComment", "#   NAME\n;;; c\n0   ether1\n", 0, "name",
       3},
      {"ExportWrapped",
       "/ip firewall filter\nadd action=accept chain=\\\n    input "
       "dst-port=\\\n    22 protocol=tcp\n",
       0, "protocol", 4},
      {"ExportWrappedKeyOnFirstLine",
       "/ip firewall filter\nadd action=accept chain=\\\n    input\n", 0,
       "chain", 2},
      {"ExportSlashFormOnOneLine", "/ip/service/set telnet disabled=yes\n", 0,
       "disabled", 1},
  };
  for (const auto& c : cases) {
    const Records r = readRecords(c.text);
    // Has to stop the test, as the next line indexes the records with it.
    ASSERT_LT(c.record, r.records.size()) << c.name;
    const auto& fields = r.records[c.record].fields;
    const auto it =
        std::find_if(fields.begin(), fields.end(),
                     [&](const RecordField& f) { return f.key == c.key; });
    // Has to stop the test before the iterator is dereferenced for its line.
    ASSERT_NE(it, fields.end()) << c.name;
    EXPECT_EQ(it->line, c.want) << c.name;
  }
}

// The names follow the legend's order, joined by commas, and a character the legend lacks stands
// for itself at the end: ZR gives "running,Z". A record without flags gives an empty text.
TEST(RecordsTest, FlagNamesFromTheLegend) {
  const Records r = readRecords(
      "Flags: X - disabled, R - running\n 0 XR name=a\n 1 ZR name=b\n 2 "
      "name=c\n");
  ASSERT_EQ(r.records.size(), 3u);
  EXPECT_EQ(flagNames(r.records[0], r.flags), "disabled,running");
  EXPECT_EQ(flagNames(r.records[1], r.flags), "running,Z");
  EXPECT_EQ(flagNames(r.records[2], r.flags), "");
  // The legend is known as soon as a record is read, before the end.
  RecordReader reader;
  // There is no finish here on purpose: the record may still go on, but the legend above it must
  // already be there for whoever shows the records as they come.
  reader.feed("Flags: X - disabled\n 0 X name=a\n");
  EXPECT_EQ(reader.flags().size(), 1u);
}

// The menu is made of the words before print, split at blanks and at slashes, with one slash put
// in front; what follows print is dropped. So "interface/bridge/port print terse" gives
// "/interface bridge port". There is no menu when print is absent, when nothing stands before it,
// or when the words have capitals, as in "Ip Address print".
TEST(RecordsTest, TheMenuOfAPrintFromTheSectionsName) {
  const struct {
    const char* name;
    std::optional<std::string> want;
  } cases[] = {
      {"ip firewall filter print", "/ip firewall filter"},
      {"/ip dhcp-server lease print detail where dynamic",
       "/ip dhcp-server lease"},
      {"interface/bridge/port print terse", "/interface bridge port"},
      {"system resource print", "/system resource"},
      {"print", std::nullopt},
      {"log", std::nullopt},
      {"export", std::nullopt},
      {"Ip Address print", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(printedMenu(c.name), c.want) << c.name;
}

TEST(RecordsTest, LineNumbersCountCrAndTrailingBlanks) {
  const Records r = readRecords("\r\n\t \n 0 name=a  \r\n");
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.records[0].line, 3u);
  EXPECT_EQ(*r.records[0].get("name"), "a");
}

}  // namespace
}  // namespace rifcat

namespace rifcat {
namespace {

// Sizes count by 1024, so 1196.0KiB is 1196 times 1024, while rates count by 1000, so 10Mbps is
// 1e7. A percent sign is dropped without dividing: 36% is 36. A point needs digits after it, and a
// unit may not have digits in it, so "1." and "12ab3" are no quantities.
TEST(RecordValuesTest, Quantities) {
  const struct {
    const char* value;
    std::optional<double> want;
  } cases[] = {
      {"1500", 1500},
      {"-3", -3},
      {"36%", 36},
      {"0.1%", 0.1},
      {"40.2MiB", 40.2 * 1024 * 1024},
      {"1196.0KiB", 1196.0 * 1024},
      {"3.5GiB", 3.5 * 1024 * 1024 * 1024},
      {"512B", 512},
      {"10Mbps", 1e7},
      {"24.1V", 24.1},  // a unit it does not know: the number
      {"1.", std::nullopt},
      {"ether1", std::nullopt},
      {"12ab3", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<double> got = quantityOf(c.value);
    // Stops before the values are compared, so that a result is never set against an expected
    // value that is not there.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.value;
    if (got) {
      // Compared to within a few units in the last place, since products such as 40.2 * 1024 *
      // 1024 may be rounded differently on their way.
      EXPECT_DOUBLE_EQ(*got, *c.want) << c.value;
    }
  }
}

// The result is in seconds. For 6w5d11h55m45s that is 47 days and 11 hours, or 1139 hours, then 55
// minutes and 45 seconds: 4103745. A clock time may follow weeks and days but not hours, units
// must go from large to small, and minutes past 59 are refused. A bare number such as 5 is no
// duration, though quantityOf takes it.
TEST(RecordValuesTest, Durations) {
  const struct {
    const char* value;
    std::optional<double> want;
  } cases[] = {
      {"6w5d11h55m45s", ((6 * 7 + 5) * 24 + 11) * 3600.0 + 55 * 60 + 45},
      {"45s", 45},
      {"100ms", 0.1},
      {"1m30s", 90},
      {"00:05:12", 312},
      {"1d00:00:01", 86401},
      {"2w1d03:04:05.25", 15 * 86400.0 + 3 * 3600 + 4 * 60 + 5.25},
      {"1h1d", std::nullopt},  // out of order
      {"1h00:00:01", std::nullopt},
      {"00:61:00", std::nullopt},
      {"5", std::nullopt},
      {"5x", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<double> got = durationOf(c.value);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.value;
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.want) << c.value;
    }
  }
}

TEST(RecordValuesTest, SortOrder) {
  // Each value sorts before the next.
  const char* ascending[] = {
      "2",
      "1500",
      "1.5KiB",
      "6w5d11h55m45s",
      "jan/02/2024 10:00:00",
      "2025-01-01",
      "2025-01-01 00:00:01",
      "9.1.1.1",
      "10.0.0.0/8",
      "10.0.0.0",
      "10.0.0.2:8291",
      "192.168.88.1/24",
      "Ether10",
      "ether1",
      "",
  };
  // The kind decides first, then the number, and the text only breaks a tie. The order of
  // ValueKind's enumerators is thus part of what is checked: moving one would move its values in a
  // sorted list.
  const auto before = [](const char* a, const char* b) {
    const ValueOrder x = valueOrder(a);
    const ValueOrder y = valueOrder(b);
    if (x.kind != y.kind) return x.kind < y.kind;
    if (x.number != y.number) return x.number < y.number;
    return std::string_view(a) < std::string_view(b);
  };
  // Comparing neighbours is enough, as the order above is transitive. The bound is written as i +
  // 1 so that the last step does not read past the array.
  for (size_t i = 0; i + 1 < std::size(ascending); i++) {
    EXPECT_TRUE(before(ascending[i], ascending[i + 1]))
        << ascending[i] << " < " << ascending[i + 1];
  }
  EXPECT_EQ(valueOrder("10:00:00").kind,
            ValueKind::kNumber);  // a time of day, as a duration
  // An address part cannot exceed 255, so this has the look of an address but is sorted as text.
  EXPECT_EQ(valueOrder("256.1.1.1").kind, ValueKind::kText);
}

}  // namespace
}  // namespace rifcat

namespace rifcat {
namespace {

// A record is found again by its name or its address, not by its line or index, so two rows that
// swap places give an empty text. Where a name occurs twice, the first goes with the first and the
// second with the second; the third name=a of the last case has no partner and is reported as
// added. A flag or a comment that changes counts as a change, while an export's header, notes and
// wrapping do not.
TEST(RecordChangesTest, MatchedByWhatNamesThem) {
  const struct {
    const char* name;
    const char* before;
    const char* after;
    const char* want;
  } cases[] = {
      {"SameRecordsElsewhereOnTheirLines",
       " #  NAME    MTU\n 0  ether1  1500\n 1  ether2  1500\n",
       "Flags: X - disabled\n #  NAME    MTU\n 0  ether2  1500\n 1  ether1  "
       "1500\n",
       ""},
      {"ByNameAddedRemovedChanged",
       " #  NAME    MTU\n 0  ether1  1500\n 1  ether2  1500\n 2  ether3  "
       "1500\n",
       " #  NAME    MTU\n 0  ether1  9000\n 1  ether3  1500\n 2  ether4  "
       "1500\n",
       "Records of s: 1 added, 1 removed, 1 changed\n"
       "  changed name=ether1 (lines 2 and 2)\n    mtu: \"1500\" -> \"9000\"\n"
       "  removed name=ether2 (line 3)\n"
       "  added name=ether4 (line 4)\n"},
      {"ByAddressThenIndexFlagsAndComment",
       "Flags: X - disabled\n #   ADDRESS      NETWORK\n 0   10.0.0.1/24  "
       "10.0.0.0\n",
       "Flags: X - disabled\n #   ADDRESS      NETWORK\n ;;; lan\n 0 X "
       "10.0.0.1/24  10.0.0.0\n",
       "Records of s: 0 added, 0 removed, 1 changed\n"
       "  changed address=10.0.0.1/24 (lines 3 and 3)\n"
       "    flags: (none) -> \"X\"\n    comment: (none) -> \"lan\"\n"},
      {"ExportIgnoresHeaderNotesAndWrapping",
       "# jan/01/2025 10:00:00 by RouterOS 7.15\n/ip service\nset telnet "
       "disabled=yes\n"
       "/ip pool\nadd name=p1 ranges=10.0.0.2-10.0.0.9\n/ip firewall filter\n"
       "add chain=input action=accept\nadd chain=input action=drop\n",
       "# feb/02/2025 11:00:00 by RouterOS 7.15\n/ip service\n# a note\nset "
       "telnet \\\n"
       "    disabled=yes\n/ip pool\nadd name=p1 ranges=10.0.0.2-10.0.0.99\n"
       "/ip firewall filter\nadd chain=input action=accept\nadd chain=forward "
       "action=drop\n"
       "add chain=input action=reject\n",
       "Records of s: 1 added, 0 removed, 2 changed\n"
       "  changed /ip pool name=p1 (lines 5 and 7)\n"
       "    ranges: \"10.0.0.2-10.0.0.9\" -> \"10.0.0.2-10.0.0.99\"\n"
       "  changed /ip firewall filter #2 (lines 8 and 10)\n"
       "    chain: \"input\" -> \"forward\"\n"
       "  added /ip firewall filter #3 (line 11)\n"},
      {"TheSameNameTwiceInOrder", "0 name=a x=1\n1 name=a x=2\n",
       "0 name=a x=1\n1 name=a x=3\n2 name=a x=4\n",
       "Records of s: 1 added, 0 removed, 1 changed\n"
       "  changed name=a (2) (lines 2 and 2)\n    x: \"2\" -> \"3\"\n"
       "  added name=a (3) (line 3)\n"},
  };
  for (const auto& c : cases) {
    const Records a = readRecords(c.before);
    const Records b = readRecords(c.after);
    // The text is built from both sets of records as well as from their comparison, so a and b
    // must be the same ones, in the same order, in both calls. The "s" is the name shown in the
    // heading; with no changes there is no heading either.
    EXPECT_EQ(recordChangesText("s", a, b, compareRecords(a, b)), c.want)
        << c.name;
  }
}

// What nothing names (an export's commands with no target and no `name=`,
// a print's records with only an index) is paired by content within its
// menu or its print, as a line diff pairs lines: each shows its place in
// the file it is in.
TEST(RecordChangesTest, UnnamedPairedByContent) {
  const char* const kFilter =
      "/ip firewall filter\nadd action=accept chain=input\n"
      "add action=drop chain=input\nadd action=reject chain=forward\n";
  const struct {
    const char* name;
    const char* before;
    const char* after;
    // In TwoSwappedOneMoves drop and reject pair up in their order, which leaves accept without a
    // partner on both sides: it is reported as removed from #1 and added at #2, not as a change. A
    // rule is shown as changed where an unpaired one on each side falls in the same place, as in
    // OneEditedInPlace. The number after # counts from one within the menu of an export, but for a
    // print it is the index printed in the row, which starts at zero here. A changed record shows
    // its place in the later text.
    const char* want;
  } cases[] = {
      {"OneInsertedInTheMiddle", kFilter,
       "/ip firewall filter\nadd action=accept chain=input\n"
       "add action=accept chain=input protocol=icmp\n"
       "add action=drop chain=input\nadd action=reject chain=forward\n",
       "Records of s: 1 added, 0 removed, 0 changed\n"
       "  added /ip firewall filter #2 (line 3)\n"},
      {"OneRemoved", kFilter,
       "/ip firewall filter\nadd action=accept chain=input\n"
       "add action=reject chain=forward\n",
       "Records of s: 0 added, 1 removed, 0 changed\n"
       "  removed /ip firewall filter #2 (line 3)\n"},
      {"OneEditedInPlace", kFilter,
       "/ip firewall filter\nadd action=accept chain=input\n"
       "add action=accept chain=input\nadd action=reject chain=forward\n",
       "Records of s: 0 added, 0 removed, 1 changed\n"
       "  changed /ip firewall filter #2 (lines 3 and 3)\n"
       "    action: \"drop\" -> \"accept\"\n"},
      {"TwoSwappedOneMoves", kFilter,
       "/ip firewall filter\nadd action=drop chain=input\n"
       "add action=accept chain=input\nadd action=reject chain=forward\n",
       "Records of s: 1 added, 1 removed, 0 changed\n"
       "  removed /ip firewall filter #1 (line 2)\n"
       "  added /ip firewall filter #2 (line 3)\n"},
      {"EqualInWhatIsComparedWhateverTheOrder", kFilter,
       "/ip firewall filter\n# a note\nadd chain=input action=accept\n"
       "add action=drop chain=input\nadd action=reject chain=forward\n",
       ""},
      {"OnlyWithinItsMenu",
       "/ip firewall filter\nadd chain=input\n/ip firewall nat\n"
       "add chain=srcnat\n",
       "/ip firewall filter\nadd chain=srcnat\nadd chain=input\n"
       "/ip firewall nat\nadd chain=srcnat\n",
       "Records of s: 1 added, 0 removed, 0 changed\n"
       "  added /ip firewall filter #1 (line 2)\n"},
      {"NamedMatchedByNameBetweenThem",
       "/queue simple\nadd name=q1 target=10.0.0.1/32\nadd max-limit=1M/1M\n"
       "add name=q2 target=10.0.0.2/32\n",
       "/queue simple\nadd name=q2 target=10.0.0.2/32\nadd max-limit=2M/2M\n"
       "add max-limit=1M/1M\nadd name=q1 target=10.0.0.9/32\n",
       "Records of s: 1 added, 0 removed, 1 changed\n"
       "  added /queue simple #1 (line 3)\n"
       "  changed /queue simple name=q1 (lines 2 and 5)\n"
       "    target: \"10.0.0.1/32\" -> \"10.0.0.9/32\"\n"},
      {"APrintsIndexOnlyInsertedAndEdited",
       " #  CHAIN    ACTION\n 0  input    accept\n 1  input    drop\n"
       " 2  forward  drop\n",
       " #  CHAIN    ACTION\n 0  input    accept\n 1  input    accept\n"
       " 2  input    drop\n 3  forward  reject\n",
       "Records of s: 1 added, 0 removed, 1 changed\n"
       "  added #1 (line 3)\n"
       "  changed #3 (lines 4 and 5)\n"
       "    action: \"drop\" -> \"reject\"\n"},
  };
  for (const auto& c : cases) {
    const Records a = readRecords(c.before);
    const Records b = readRecords(c.after);
    EXPECT_EQ(recordChangesText("s", a, b, compareRecords(a, b)), c.want)
        << c.name;
  }
}

}  // namespace
}  // namespace rifcat

namespace rifcat {
namespace {

// One print makes one table, here with a row that has no MTU and one with a comment, so that
// blanks, ties and text from outside the cells all occur in the cases below.
TEST(RecordTableTest, ColumnsSortAndFilter) {
  const Records r = readRecords(
      "Flags: X - disabled, R - running\n"
      " #    NAME     MTU\n"
      " 0  R ether10  1500\n"
      " 1 X  ether2\n"
      " 2    lo       65536\n"
      " 3    ;;; spare\n"
      "      ether3   1500\n");
  const std::vector<RecordTable> tables = recordTables(r);
  ASSERT_EQ(tables.size(), 1u);
  std::vector<std::string> labels;
  for (const TableColumn& c : tables[0].columns) labels.push_back(c.key);
  // The columns for index, flags and comment come before the fields. Their places here are the
  // numbers the sort cases use: 3 is name and 4 is mtu.
  EXPECT_EQ(labels,
            (std::vector<std::string>{"#", "Flags", "Comment", "name", "mtu"}));
  EXPECT_EQ(cellText(r, tables[0], 1, tables[0].columns[1]), "disabled");
  // A flag the legend does not name, of a character of many bytes, is
  // shown whole.
  const Records odd = readRecords(" #   NAME\n 0 \xC3\xA9 ether1\n");
  const std::vector<RecordTable> oddTables = recordTables(odd);
  ASSERT_EQ(oddTables.size(), 1u);
  // Makes sure that the second column is the flags one before its cell is read.
  ASSERT_EQ(oddTables[0].columns[1].kind, ColumnKind::kFlags);
  EXPECT_EQ(cellText(odd, oddTables[0], 0, oddTables[0].columns[1]),
            "\xC3\xA9");
  const struct {
    const char* filter;
    // A column's place in the table; 99 is past the last one and leaves the rows in the order of
    // the text.
    size_t sort;
    bool ascending;
    // The rows expected, as places in the records read. By mtu the values are 1500, none, 65536
    // and 1500, so going up gives 0, 3, 2, 1 and going down 2, 0, 3, 1: equal values keep the
    // order of the text both ways, and the row without a value stays last.
    std::vector<uint32_t> want;
  } cases[] = {
      {"", 99, true, {0, 1, 2, 3}},
      {"", 4, true, {0, 3, 2, 1}},   // numbers, the blank last
      {"", 4, false, {2, 0, 3, 1}},  // and the other way, the blank still last
      {"", 3, true, {0, 1, 3, 2}},   // text: "ether10" before "ether2"
      {"", 0, false, {3, 2, 1, 0}},
      {"RUNNING", 99, true, {0}},  // flags by their names, either case
      {"spare", 99, true, {3}},
      {"ether", 4, true, {0, 3, 1}},
      {"  ", 99, true, {0, 1, 2, 3}},
      {"nothing", 99, true, {}},
  };
  // The filter and the sort act together: "ether" by mtu first drops lo, then leaves 0, 3, 1. A
  // filter of blanks drops nothing, just like an empty one.
  for (const auto& c : cases) {
    EXPECT_EQ(tableRows(r, tables[0], c.filter, c.sort, c.ascending), c.want)
        << c.filter << " " << c.sort << " " << c.ascending;
  }
}

// Commands of one menu share a table even when another menu stands between them, and the tables
// follow the order in which their menus first appear. A word without a value, such as bare, gets a
// column too, while the Target column is there for the menu whose set has a target.
TEST(RecordTableTest, AnExportHasATablePerMenu) {
  const Records r = readRecords(
      "/ip pool\nadd name=a\n/ip service\nset telnet disabled=yes\n/ip "
      "pool\nadd name=b bare\n");
  const std::vector<RecordTable> tables = recordTables(r);
  std::vector<std::string> got;
  for (const RecordTable& t : tables) {
    // The places are those of the commands among all the records: the pool's two are 0 and 2, with
    // the set at 1. Both cellText and tableRows use these places, not the row's position in its
    // own table.
    std::string line = t.name + ":" + std::to_string(t.places.size());
    for (const TableColumn& c : t.columns) line += " " + c.key;
    got.push_back(line);
  }
  EXPECT_EQ(got,
            (std::vector<std::string>{"/ip pool:2 # Verb name bare",
                                      "/ip service:1 # Verb Target disabled"}));
  // Each `add` is numbered by its place among its menu's, whatever comes
  // between; a `set` adds nothing.
  std::vector<std::string> numbers;
  // Goes through the tables in turn, so the two adds of the pool come first and the set of the
  // service, with its empty number, comes last.
  for (const RecordTable& t : tables) {
    for (const uint32_t place : t.places)
      numbers.push_back(cellText(r, t, place, t.columns[0]));
  }
  // The numbers start at zero, unlike the #1 that recordChangesText gives the first unnamed rule
  // of an export.
  EXPECT_EQ(numbers, (std::vector<std::string>{"0", "1", ""}));
  // A rule removed before the rules are added is none of them.
  const Records rules = readRecords(
      "/ip firewall filter\nremove [ find ]\nadd chain=input\nadd "
      "chain=forward\n");
  const std::vector<RecordTable> filter = recordTables(rules);
  ASSERT_EQ(filter.size(), 1u);
  // The list is used again for the other export and has to be emptied first.
  numbers.clear();
  for (const uint32_t place : filter[0].places)
    numbers.push_back(cellText(rules, filter[0], place, filter[0].columns[0]));
  // The remove keeps its row but gets no number, so the first add is still 0.
  EXPECT_EQ(numbers, (std::vector<std::string>{"", "0", "1"}));
  // Sorted by it the other way, the menu's last rule comes first.
  EXPECT_EQ(tableRows(r, tables[0], "", 0, false),
            (std::vector<uint32_t>{2, 0}));
}

}  // namespace
}  // namespace rifcat
