/*
 * Checks that secrets, and on request users, addresses, MACs, serials and the identity, give way
 * to keyed pseudonyms while the text around them keeps its shape. The earlier tests pass single
 * sections through a Redactor and compare the result with templates expanded under the same key,
 * so no pseudonym is spelled out. The later ones encode whole support files, redact them and
 * decode the copy again or compare its bytes. The last test cuts a file into parts: values are
 * learned from each part before the first one is redacted, and the results are joined in file
 * order.
 */
#include "rifcat/redact.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rifcat/records.h"
#include "rifcat/run.h"
#include "section_encoder.h"

namespace rifcat {
namespace {

// Expected pseudonyms and redacted text must come from this same key, or no comparison below would
// match.
constexpr std::string_view kKey = "test key";

// `text` with each {kind:value} written as that value's pseudonym.
std::string withPseudonyms(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    // Each opening brace is taken as the start of a mark, so a template for this function can't
    // hold a literal one.
    if (text[i] != '{') {
      out += text[i];
      continue;
    }
    // A mark needs its colon and closing brace. In "{secrets:pw}" the kind is "secrets" and the
    // value "pw". The value may hold further colons, since the first one splits the mark, but not
    // a closing brace, since the first one ends it.
    const size_t colon = text.find(':', i);
    const size_t close = text.find('}', colon);
    const std::string_view kind = text.substr(i + 1, colon - i - 1);
    const std::string_view value = text.substr(colon + 1, close - colon - 1);
    // The position of a name in kRedactKindNames is the value of its RedactKind. The search stops
    // only on a match, so a template must use a listed kind.
    size_t k = 0;
    while (kRedactKindNames[k] != kind) k++;
    out += pseudonym(kKey, static_cast<RedactKind>(k), value);
    // Left on the closing brace, which the loop's own increment then steps over.
    i = close;
  }
  return out;
}

std::string redacted(std::string_view name, std::string_view content,
                     const RedactChoices& choices = {}) {
  Redactor r{std::string(kKey), choices};
  // Learning comes first, because a value that is named in one place, such as a serial number in a
  // header, is also replaced where it stands elsewhere in the text.
  r.learn(content);
  std::string out;
  // When redact returns false, the content itself is the result and out is not used. A case that
  // expects no change can thus be compared like the others.
  return r.redact(name, content, out) ? out : std::string(content);
}

// Ends in a newline so that a menu path can follow at once. It is wrapped in std::string where
// text is added, as a string_view can't be joined to a literal with +.
constexpr std::string_view kExport =
    "# jan/02/2025 10:00:00 by RouterOS 7.16\n";

// Runs with the default choices, under which secrets are replaced without being asked for. The
// cases pin down where a value begins and ends in each layout, and that line breaks, quotes and
// columns around it survive.
TEST(Redact, SecretsInEachForm) {
  // A pseudonym is made from the value as read, not as written: "a \"b\$c" counts as a "b$c, and a
  // wrapped "abcd" and "efgh" as abcdefgh. In the wrapped case the first 4 characters of the
  // pseudonym stand before the break and the other 13 after it. In the item whose value runs over
  // lines, the pseudonym moves up beside the key and the old lines keep only their indent, so the
  // number of lines stays the same.
  const struct {
    const char* what;
    // The command whose output the text is; an export is simply "export".
    std::string name;
    std::string text;
    // Table columns grow when a pseudonym doesn't fit. It has 17 characters and needs a space
    // after it, so an 18-wide PASSWORD column stays as it is, while the 10-wide one gains 8 spaces
    // in the header and in the row without a password too. An empty string here means that the
    // text must come back unchanged.
    std::string want;  // {kind:value} for a pseudonym
  } cases[] = {
      {"an export line", "export",
       std::string(kExport) +
           "/ppp secret\nadd name=bob password=hunter2 service=pppoe\n",
       std::string(kExport) +
           "/ppp secret\nadd name=bob password={secrets:hunter2} "
           "service=pppoe\n"},
      {"a quoted value with escapes", "export",
       std::string(kExport) +
           "/interface wireless security-profiles\n"
           "set [ find default=yes ] wpa2-pre-shared-key=\"a \\\"b\\$c\" "
           "mode=dynamic-keys\n",
       std::string(kExport) +
           "/interface wireless security-profiles\n"
           "set [ find default=yes ] wpa2-pre-shared-key=\"{secrets:a \"b$c}\" "
           "mode=dynamic-keys\n"},
      {"a wrapped line whose break falls in the secret", "export",
       std::string(kExport) +
           "/interface wireguard\nadd listen-port=13231 name=wg0 "
           "private-key=\"abcd\\\n    efgh\" mtu=1420\n",
       // The break stays where it was, the pseudonym spread over it.
       std::string(kExport) + "/interface wireguard\nadd listen-port=13231 " +
           "name=wg0 private-key=\"" +
           withPseudonyms("{secrets:abcdefgh}").substr(0, 4) + "\\\n    " +
           withPseudonyms("{secrets:abcdefgh}").substr(4) + "\" mtu=1420\n"},
      {"a break before the value", "export",
       std::string(kExport) + "/user\nadd group=full name=a password=\\\n"
                              "    secret1\n",
       std::string(kExport) +
           "/user\nadd group=full name=a password=\\\n    {secrets:secret1}\n"},
      {"v7's slash form and a CRLF", "export",
       std::string(kExport) +
           "/routing/ospf/interface-template/add auth-key=k1 auth=md5\r\n",
       std::string(kExport) +
           "/routing/ospf/interface-template/add auth-key={secrets:k1} "
           "auth=md5\r\n"},
      {"a pair in v7's slash form", "export",
       std::string(kExport) + "/ppp/secret/add/password=pw/name=x\n",
       std::string(kExport) + "/ppp/secret/add/password={secrets:pw}/name=x\n"},
      {"a detail listing", "ppp secret print detail",
       "Flags: X - disabled\n"
       " 0   name=\"bob\" service=pppoe caller-id=\"\" password=\"pw 1\"\n"
       "      profile=default routes=\"\"\n",
       "Flags: X - disabled\n"
       " 0   name=\"bob\" service=pppoe caller-id=\"\" password=\"{secrets:pw "
       "1}\"\n"
       "      profile=default routes=\"\"\n"},
      {"a key right after a quoted value", "ppp secret print detail",
       " 0 name=\"\"password=pw9 profile=p\n",
       " 0 name=\"\"password={secrets:pw9} profile=p\n"},
      {"a printed value runs to the next pair", "radius print detail",
       " 0 service=login address=10.0.0.1 secret=two words timeout=300ms\n",
       " 0 service=login address=10.0.0.1 secret={secrets:two words} "
       "timeout=300ms\n"},
      {"a terse line", "ip ipsec identity print terse",
       "0 peer=p1 auth-method=pre-shared-key secret=s3cr3t "
       "generate-policy=no\n",
       "0 peer=p1 auth-method=pre-shared-key secret={secrets:s3cr3t} "
       "generate-policy=no\n"},
      {"an item's line", "snmp community print",
       "                  name: public\n"
       "authentication-password: abc\n"
       "   encryption-password: \n",
       "                  name: public\n"
       "authentication-password: {secrets:abc}\n"
       "   encryption-password: \n"},
      {"an item's value that goes on over lines", "interface wireguard print",
       "        name: wg0\n private-key:\n              abcdefgh\n"
       "              ijkl\n         mtu: 1420\n",
       "        name: wg0\n private-key: {secrets:\nabcdefgh\nijkl}\n"
       "              \n              \n         mtu: 1420\n"},
      {"a script's source in an export", "export",
       std::string(kExport) +
           "/system script\nadd name=up source=\"/tool fetch user=u "
           "password=\\\"p\\\\w\\\" url=\\\"ftp://h/\\\"; :log info "
           "done\"\n",
       std::string(kExport) +
           "/system script\nadd name=up source=\"/tool fetch user=u "
           "password=\\\"{secrets:p\\w}\\\" url=\\\"ftp://h/\\\"; :log info "
           "done\"\n"},
      {"a bare value in a script ends at ;", "export",
       std::string(kExport) +
           "/system scheduler\nadd name=s on-event=\"/tool e-mail send "
           "password=pw1;:log info x\"\n",
       std::string(kExport) +
           "/system scheduler\nadd name=s on-event=\"/tool e-mail send "
           "password={secrets:pw1};:log info x\"\n"},
      {"a script's lines in a detail listing", "system script print detail",
       " 0 name=\"up\" owner=\"admin\" policy=ftp,read\n"
       "   source=:local a 1\n"
       "          /tool fetch url=\"x\" password=p2 upload=yes\n",
       " 0 name=\"up\" owner=\"admin\" policy=ftp,read\n"
       "   source=:local a 1\n"
       "          /tool fetch url=\"x\" password={secrets:p2} upload=yes\n"},
      {"a log line", "log print",
       "jan/02 10:00:00 script,error fetch password=pw3 failed\n",
       "jan/02 10:00:00 script,error fetch password={secrets:pw3} failed\n"},
      {"a table's column, the columns after it kept in place",
       "ppp secret print",
       "Flags: X - disabled\n"
       " #   NAME     SERVICE CALLER-ID PASSWORD          PROFILE\n"
       " 0   bob      pppoe             a-long-password-1 default\n"
       " 1   eve      any               pw                default\n",
       "Flags: X - disabled\n"
       " #   NAME     SERVICE CALLER-ID PASSWORD          PROFILE\n"
       " 0   bob      pppoe             {secrets:a-long-password-1} default\n"
       " 1   eve      any               {secrets:pw} default\n"},
      {"a narrow column, widened in every line", "ppp secret print",
       " #   NAME  PASSWORD  PROFILE\n"
       " 0   bob   pw        default\n"
       " 1   eve             default\n",
       " #   NAME  PASSWORD          PROFILE\n"
       " 0   bob   {secrets:pw} default\n"
       " 1   eve                     default\n"},
      {"a column whose name is cut short", "ip ipsec peer print",
       "Columns: NAME, ADDRESS, SECRET\n #  NAME  ADDRESS    SEC...\n"
       " 0  p1    10.0.0.1   k3y-k3y-k3y-k3y-k3y\n",
       "Columns: NAME, ADDRESS, SECRET\n #  NAME  ADDRESS    SEC...\n"
       " 0  p1    10.0.0.1   {secrets:k3y-k3y-k3y-k3y-k3y}\n"},
      {"keys that only look like secrets", "export",
       std::string(kExport) +
           "/ip ssh\nset host-key-size=4096 host-key-type=ed25519\n"
           "/interface wireguard peers\nadd interface=wg0 "
           "public-key=\"pub=\" comment=\"key\"\n",
       ""},
      {"an empty secret", "export",
       std::string(kExport) + "/user\nadd name=a password=\"\"\n", ""},
      {"a comment that holds a pair", "export",
       std::string(kExport) + "/ip route\nadd comment=\"secret=xyz\" "
                              "gateway=10.0.0.1\n",
       std::string(kExport) + "/ip route\nadd comment=\"secret={secrets:xyz}\" "
                              "gateway=10.0.0.1\n"},
  };
  for (const auto& c : cases) {
    const std::string want = c.want.empty() ? c.text : withPseudonyms(c.want);
    EXPECT_EQ(redacted(c.name, c.text), want) << c.what;
  }
}

// Every listed key in every form: the value "s3cr3t-v4lue" gives way to
// its pseudonym, and nothing of it is left.
TEST(Redact, EachSecretKeyInEachForm) {
  // These 19 keys are each tried in the 7 forms below, 133 combinations in all, so a key that
  // works in one layout but not in another shows up by name.
  const char* keys[] = {"password",
                        "secret",
                        "passphrase",
                        "pre-shared-key",
                        "wpa-pre-shared-key",
                        "wpa2-pre-shared-key",
                        "private-key",
                        "preshared-key",
                        "auth-key",
                        "authentication-key",
                        "authentication-password",
                        "encryption-password",
                        "tcp-md5-key",
                        "ipsec-secret",
                        "shared-secret",
                        "radius-password",
                        "my-secret",
                        "tls-key",
                        "export-passphrase"};
  // These templates use capital letters as markers instead of {kind:value}, since the script form
  // holds literal braces. Apart from the markers, they must not contain KEY or a capital P, or
  // fill would replace that as well.
  const struct {
    const char* form;
    const char* name;
    std::string before;  // KEY for the key
    std::string after;   // P for the pseudonym
  } forms[] = {
      {"export", "export",
       std::string(kExport) + "/x\nadd KEY=s3cr3t-v4lue a=1\n",
       std::string(kExport) + "/x\nadd KEY=P a=1\n"},
      {"wrapped", "export",
       std::string(kExport) + "/x\nadd KEY=s3cr3t\\\n    -v4lue a=1\n",
       std::string(kExport) + "/x\nadd KEY=P6\\\n    P* a=1\n"},
      {"quoted", "export",
       std::string(kExport) + "/x\nadd KEY=\"s3cr3t-\\\"v4lue\" a=1\n",
       std::string(kExport) + "/x\nadd KEY=\"P\" a=1\n"},
      {"detail", "x print detail", " 0 a=1 KEY=\"s3cr3t-v4lue\"\n   b=2\n",
       " 0 a=1 KEY=\"P\"\n   b=2\n"},
      {"terse", "x print terse", "0 a=1 KEY=s3cr3t-v4lue b=2\n",
       "0 a=1 KEY=P b=2\n"},
      {"script", "export",
       std::string(kExport) + "/system script\nadd source=\":do {/x set "
                              "KEY=\\\"s3cr3t-v4lue\\\"}\"\n",
       std::string(kExport) +
           "/system script\nadd source=\":do {/x set KEY=\\\"P\\\"}\"\n"},
      {"log", "log print", "10:00:00 script,error KEY=s3cr3t-v4lue failed\n",
       "10:00:00 script,error KEY=P failed\n"},
  };
  for (const char* key : keys) {
    for (const auto& f : forms) {
      // Fills both templates. The input has no P marker, so the value passed with it doesn't
      // matter.
      const auto fill = [&](std::string t, std::string_view value) {
        // Each of these loops searches from the start again and ends only when its marker is gone,
        // so the text put in must not contain the marker itself. The lower-case keys meet this for
        // KEY.
        for (size_t at; (at = t.find("KEY")) != std::string::npos;)
          t.replace(at, 3, key);
        // Made as a secret whatever the key is called: the key's name has no part in the
        // pseudonym, only the kind and the value do.
        const std::string p = pseudonym(kKey, RedactKind::kSecret, value);
        // P6 and P*: the pseudonym's first six characters, and the rest.
        for (size_t at; (at = t.find("P6")) != std::string::npos;)
          t.replace(at, 2, p.substr(0, 6));
        // Both two-character markers have to go before the bare P below, which would otherwise
        // match their first letter and leave a stray 6 or * behind.
        for (size_t at; (at = t.find("P*")) != std::string::npos;)
          t.replace(at, 2, p.substr(6));
        for (size_t at; (at = t.find('P')) != std::string::npos;)
          t.replace(at, 1, p);
        return t;
      };
      // The quoted form writes \" inside the value, and the pseudonym is of the text with the
      // escape undone. The form is turned into a std::string because comparing two char pointers
      // would compare addresses.
      const std::string value =
          std::string(f.form) == "quoted" ? "s3cr3t-\"v4lue" : "s3cr3t-v4lue";
      const std::string got = redacted(f.name, fill(f.before, ""));
      EXPECT_EQ(got, fill(f.after, value)) << key << " in " << f.form;
      // Looks for the tail of the secret, which stands after the line break in the wrapped form
      // and after the escaped quote in the quoted one. A scan that ended the value too early would
      // leave just this part in the text.
      EXPECT_EQ(got.find("v4lue"), std::string::npos)
          << key << " in " << f.form;
    }
  }
}

// The end of the name matters, and case doesn't. "tls-key" is a secret, but "key-size" only starts
// with the word and "passwords" runs on past it. "public-key" and "peer-public-key" are the
// exception: they end in "-key" and still are no secrets.
TEST(Redact, SecretKeys) {
  const struct {
    const char* key;
    bool secret;
  } cases[] = {
      {"password", true},
      {"PASSWORD", true},
      {"wpa2-pre-shared-key", true},
      {"ipsec-secret", true},
      {"radius-password", true},
      {"mschap-secret", true},
      {"tls-key", true},
      {"private-key", true},
      {"public-key", false},
      {"peer-public-key", false},
      {"key-size", false},
      {"ssh-key-type", false},
      {"host-key-type", false},
      {"keepalive", false},
      {"export-passphrase", true},
      {"name", false},
      {"passwords", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isSecretKey(c.key), c.secret) << c.key;
}

// Secrets are replaced beside whichever kind is chosen: with only users on, password=x in the
// first case still gives way. Whether a name is a user's depends on its menu, so "ops" under /user
// group stays while "bob" under /user goes.
TEST(Redact, Choices) {
  RedactChoices users;
  users.users = true;
  RedactChoices addresses;
  addresses.addresses = true;
  RedactChoices macs;
  macs.macs = true;
  RedactChoices serials;
  serials.serials = true;
  RedactChoices identity;
  identity.identity = true;
  // A learned value is replaced only as a whole word: the identity edge-1 leaves "edge-1x" in the
  // firewall comment alone. The serial number from the export's header is found again in the note.
  // An empty want means no change, as for the default identity "MikroTik".
  const struct {
    const char* what;
    RedactChoices choices;
    std::string name;
    std::string text;
    std::string want;
  } cases[] = {
      {"users in an export", users, "export",
       std::string(kExport) +
           "/user\nadd group=full name=bob\n/user group\nadd name=ops\n"
           "/ppp secret\nadd name=eve password=x\n"
           "/system script\nadd name=s owner=bob source=\"\"\n",
       std::string(kExport) +
           "/user\nadd group=full name={users:bob}\n/user group\nadd "
           "name=ops\n/ppp secret\nadd name={users:eve} "
           "password={secrets:x}\n/system script\nadd name=s "
           "owner={users:bob} source=\"\"\n"},
      {"users in a log", users, "log print",
       "10:00:00 system,info,account user admin logged in from 10.0.0.5 via "
       "ssh\n10:00:01 system,error login failure for user root from "
       "10.0.0.6\n",
       "10:00:00 system,info,account user {users:admin} logged in from "
       "10.0.0.5 via ssh\n10:00:01 system,error login failure for user "
       "{users:root} from 10.0.0.6\n"},
      {"users in a table, a v6 comment row not a name", users, "user print",
       "Flags: X - disabled\n #   NAME                     GROUP  ADDRESS\n"
       " 0   ;;; system default user\n"
       "     admin                    full\n"
       " 1   user1                    full\n",
       "Flags: X - disabled\n #   NAME                     GROUP  ADDRESS\n"
       " 0   ;;; system default user\n"
       "     {users:admin}        full\n"
       " 1   {users:user1}        full\n"},
      {"users in a print", users, "user print detail",
       " 0 ;;; system default user\n     name=\"admin\" group=full\n",
       " 0 ;;; system default user\n     name=\"{users:admin}\" group=full\n"},
      {"no users without the choice",
       {},
       "user print detail",
       " 0 name=\"admin\" group=full\n",
       ""},
      {"serials wherever they stand", serials, "export",
       "# jan/02/2025 10:00:00 by RouterOS 7.16\n# software id = AB12-CD34\n"
       "#\n# model = RB5009UG+S+\n# serial number = HE01234567\n"
       "/system note\nset note=\"HE01234567 in rack 2\"\n",
       "# jan/02/2025 10:00:00 by RouterOS 7.16\n# software id = "
       "{serials:AB12-CD34}\n#\n# model = RB5009UG+S+\n# serial number = "
       "{serials:HE01234567}\n/system note\nset note=\"{serials:HE01234567} "
       "in rack 2\"\n"},
      {"the identity", identity, "export",
       std::string(kExport) + "/system identity\nset name=edge-1\n"
                              "/ip firewall filter\nadd comment=edge-1x "
                              "chain=input\n",
       std::string(kExport) + "/system identity\nset name={identity:edge-1}\n"
                              "/ip firewall filter\nadd comment=edge-1x "
                              "chain=input\n"},
      {"the default identity names no one", identity, "system identity print",
       "name: MikroTik\n", ""},
  };
  for (const auto& c : cases) {
    const std::string want = c.want.empty() ? c.text : withPseudonyms(c.want);
    EXPECT_EQ(redacted(c.name, c.text, c.choices), want) << c.what;
  }
}

// Addresses: which are replaced, and that a replacement is of a
// documentation range with what followed the address kept.
TEST(Redact, Addresses) {
  // Private, shared, loopback, link-local, multicast and documentation addresses stay, as do
  // netmasks. So does text that only resembles an address: 7.16.2 has three parts, 1.2.3.4.5 has
  // five, and 12:30:45 is a time.
  RedactChoices choices;
  choices.addresses = true;
  choices.macs = true;
  const struct {
    const char* line;   // the address stands first
    const char* kept;   // what follows it, kept
    // "v4" stands for any of the three IPv4 documentation ranges, as the pseudonym may fall in
    // each of them; other values are a literal prefix.
    const char* range;  // the replacement's start, or "" when not replaced
  } cases[] = {
      {"8.8.4.4/24 x", "/24 x", "v4"},
      {"1.1.1.1,10.0.0.1", ",10.0.0.1", "v4"},
      {"8.8.8.8:443->x", ":443->x", "v4"},
      {"10.1.2.3/8", "", ""},
      {"172.20.0.1", "", ""},
      {"192.168.88.1", "", ""},
      {"100.64.0.1", "", ""},
      {"127.0.0.1", "", ""},
      {"169.254.1.1", "", ""},
      {"0.0.0.0/0", "", ""},
      {"255.255.255.0", "", ""},
      {"224.0.0.5", "", ""},
      {"203.0.113.9", "", ""},
      {"1.2.3.4.5", "", ""},
      {"7.16.2", "", ""},
      {"2a00:1450:4001:81c::200e/64", "/64", "2001:db8:"},
      {"2001:4860::8888", "", "2001:db8:"},
      {"fe80::1/64", "", ""},
      {"fd00::1", "", ""},
      {"::1", "", ""},
      {"2001:db8::1", "", ""},
      {"12:30:45", "", ""},
      {"4C:5E:0C:11:22:33 x", " x", "4C:5E:0C:"},
      {"4c:5e:0c:11:22:33", "", "4c:5e:0c:"},
  };
  for (const auto& c : cases) {
    // The three characters of "at " put the address inside a line rather than at its start, and
    // are skipped again by the substr(3, ...) below.
    const std::string line = std::string("at ") + c.line + "\n";
    const std::string got = redacted("log print", line, choices);
    const std::string_view range = c.range;
    if (range.empty()) {
      EXPECT_EQ(got, line) << c.line;
      continue;
    }
    // Without this stop, an address left as it was would go on to be cut out and checked as if it
    // were a replacement.
    ASSERT_NE(got, line) << c.line;
    const std::string rest = std::string(c.kept) + "\n";
    EXPECT_TRUE(std::string_view(got).ends_with(rest)) << c.line << ": " << got;
    const std::string replaced = got.substr(3, got.size() - 3 - rest.size());
    if (range == "v4") {
      EXPECT_TRUE(replaced.starts_with("192.0.2.") ||
                  replaced.starts_with("198.51.100.") ||
                  replaced.starts_with("203.0.113."))
          << replaced;
    } else {
      EXPECT_TRUE(replaced.starts_with(range)) << replaced;
    }
    // The same address, the same replacement.
    EXPECT_EQ(redacted("log print", line, choices), got);
  }
}

// The same value gives the same pseudonym in two sections, and in two
// copies made with the same key; another key gives another.
TEST(Redact, SamePseudonymsUnderOneKey) {
  const std::string a =
      std::string(kExport) + "/user\nadd name=a password=pw\n";
  const std::string b = "0 name=x password=pw\n";
  // One Redactor serves both sections, and learn is not called: a secret beside its key is found
  // by redact alone.
  Redactor r{std::string(kKey), {}};
  std::string outA;
  std::string outB;
  ASSERT_TRUE(r.redact("export", a, outA));
  ASSERT_TRUE(r.redact("ppp secret print terse", b, outB));
  const std::string p = pseudonym(kKey, RedactKind::kSecret, "pw");
  EXPECT_NE(outA.find(p), std::string::npos);
  EXPECT_NE(outB.find(p), std::string::npos);
  // Counts add up over calls to redact: one password from each section. The index is the kind's
  // value, and secrets come first.
  EXPECT_EQ(r.counts().replaced[0], 2u);
  EXPECT_NE(pseudonym("other key", RedactKind::kSecret, "pw"), p);
  // The kind goes into the pseudonym too, so a user named "pw" and a password "pw" can't be
  // matched with each other in a copy.
  EXPECT_NE(pseudonym(kKey, RedactKind::kUser, "pw"), p);
  // "redacted-" takes 9 of these and 8 are left for the part that tells values apart. The column
  // widths expected in the table cases rest on this length.
  EXPECT_EQ(p.size(), 17u);
  EXPECT_TRUE(p.starts_with("redacted-"));
}

// Exactly one line ending is dropped, LF or CRLF, so a key file gives the same key with or without
// its final newline. A second newline counts as part of the key.
TEST(Redact, KeyOfFile) {
  EXPECT_EQ(keyOfFile("k\n"), "k");
  EXPECT_EQ(keyOfFile("k\r\n"), "k");
  EXPECT_EQ(keyOfFile("k\n\n"), "k\n");
  EXPECT_EQ(keyOfFile("k"), "k");
}

}  // namespace
}  // namespace rifcat

namespace rifcat {
namespace {

// A section as it comes out of decoding. The failure stays empty unless the framer reported one.
struct Section {
  std::string name;
  std::string content;
  std::string failure;
};

// Every section of a support file, as the decoder reads it.
std::vector<Section> sectionsOf(std::string_view file) {
  // Collects what the framer reports. A section's name has to arrive before its content, since
  // content is added to the last entry; the content may come in several pieces.
  struct Sink final : SectionSink {
    std::vector<Section> got;
    Result name(std::string_view n) override {
      got.push_back({std::string(n), "", ""});
      return {};
    }
    Result content(std::string_view piece) override {
      got.back().content += piece;
      return {};
    }
    Result end(uint64_t) override { return {}; }
    Result failed(std::string_view message) override {
      // A failure may be reported before any name was read, and then there is no entry yet to hold
      // its message.
      if (got.empty()) got.push_back({});
      got.back().failure = std::string(message);
      return {};
    }
  } sink;
  SectionFramer framer("copy", sink);
  // A Result is true when it carries an error, so EXPECT_FALSE means success, here and in the
  // tests below.
  EXPECT_FALSE(framer.feed(file.data(), file.size()));
  // Must follow the last feed: only then can the framer tell that the input ended inside a
  // section.
  EXPECT_FALSE(framer.finish());
  return sink.got;
}

// Builds a section the way a support file holds it: the content is compressed, joined with its
// name, and the bytes are then written as a text block.
std::string block(std::string_view name, std::string_view content) {
  return sectionBlock(sectionBytes(name, zlibCompress(content)));
}

// Covers the four fates of a section in one file: changed, kept as it was, left out as binary, and
// left out because it doesn't decode.
TEST(RedactedCopy, SectionsKeptChangedAndLeftOut) {
  const std::string exportText =
      std::string(kExport) +
      "/ppp secret\nadd name=bob password=\"pw\\\"1\" profile=p\n"
      "add name=eve password=pw2\n/ip address\nadd address=10.0.0.1/24\n";
  const std::string plain = "nothing to hide here\n";
  // Kept in a variable so that its exact bytes can be looked for in the copy later.
  const std::string plainBlock = block("resource print", plain);
  std::string broken = block("broken", "some text");
  // Damages one character of the encoded text. Choosing B when an A already stands there makes
  // sure that the block really changes.
  broken[broken.size() - 40] = broken[broken.size() - 40] == 'A' ? 'B' : 'A';
  // The order matters below, as leftOut and the decoded sections are checked by index. The binary
  // content is given its length because a plain C string would end at its zero byte.
  const std::string file = block("export", exportText) + plainBlock +
                           block("dump", std::string("\x01\x00\x02", 3)) +
                           broken;
  RedactedCopy copy;
  ASSERT_FALSE(redactSupportFile(file, kKey, {}, &copy));
  EXPECT_EQ(copy.sections, 4u);
  // Only the export counts as changed; the two sections left out are not included, though they are
  // among the four read.
  EXPECT_EQ(copy.changed, 1u);
  EXPECT_EQ(copy.counts.replaced[0], 2u);
  ASSERT_EQ(copy.leftOut.size(), 2u);
  EXPECT_EQ(copy.leftOut[0].name, "dump");
  EXPECT_EQ(copy.leftOut[0].why, "binary");
  EXPECT_TRUE(copy.leftOut[1].why.starts_with("failed to decode: "))
      << copy.leftOut[1].why;
  // A section with nothing to replace is its own text again.
  EXPECT_NE(copy.bytes.find(plainBlock), std::string::npos);

  const std::vector<Section> got = sectionsOf(copy.bytes);
  // Of four sections two are left out, and the copy gains one of its own, named "redacted", at the
  // end: 4 - 2 + 1 = 3.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].name, "export");
  EXPECT_EQ(got[0].failure, "");
  EXPECT_EQ(
      got[0].content,
      withPseudonyms(std::string(kExport) +
                     "/ppp secret\nadd name=bob password=\"{secrets:pw\"1}\" "
                     "profile=p\nadd name=eve password={secrets:pw2}\n"
                     "/ip address\nadd address=10.0.0.1/24\n"));
  EXPECT_EQ(got[1].content, plain);
  EXPECT_EQ(got[2].name, "redacted");
  // The added section reports what was done, so its text can be made again from the copy's counts
  // and the same choices.
  EXPECT_EQ(got[2].content, redactedSectionText(copy, {}));
  EXPECT_NE(got[2].content.find("secrets: 2 replaced\n"), std::string::npos);
  EXPECT_NE(got[2].content.find("left out: \"dump\" (binary)\n"),
            std::string::npos);
  // The report gives counts and section names, and must not repeat a replaced value.
  EXPECT_EQ(got[2].content.find("pw2"), std::string::npos);
  // The summary names failures before binary sections, whatever their order in the file.
  EXPECT_EQ(redactSummary(copy),
            "replaced 2 secrets in 1 of 4 sections; left out 2 sections (1 "
            "that failed to decode, 1 binary)");
}

TEST(RedactedCopy, NotASupportFile) {
  RedactedCopy copy;
  // Input without a single section is an error of its own rather than an empty copy.
  const Result r = redactSupportFile("just text\n", kKey, {}, &copy);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->message, "not a support file: it holds no section");
}

// The copy's records are the original's, value for value, but for the
// values replaced, each of which is its pseudonym.
TEST(RedactedCopy, RecordsAreTheOriginals) {
  RedactChoices all;
  all.users = true;
  all.addresses = true;
  all.macs = true;
  all.serials = true;
  all.identity = true;
  // One text for each of three layouts: an export, a table and a detail listing. The names below
  // belong to them by index.
  const std::string texts[] = {
      std::string(kExport) +
          "/interface wireguard\nadd name=wg0 private-key=\"abcd\\\n    efgh\" "
          "mtu=1420\n/user\nadd group=full name=bob password=hunter2\n"
          "/ip address\nadd address=8.8.4.4/24 interface=ether1 "
          "comment=\"uplink 4C:5E:0C:11:22:33\"\n",
      "Flags: X - disabled\n #   NAME     SERVICE PASSWORD  PROFILE\n"
      " 0   bob      pppoe   pw        default\n"
      " 1 X eve      any     abcdefgh  default\n",
      " 0 name=\"bob\" password=\"a b\" remote-address=8.8.8.8\n"
      "   profile=default\n",
  };
  const char* names[] = {"export", "ppp secret print",
                         "ppp secret print detail"};
  for (size_t i = 0; i < 3; i++) {
    Redactor r{std::string(kKey), all};
    std::string out;
    ASSERT_TRUE(r.redact(names[i], texts[i], out)) << names[i];
    // readRecords gets the text alone, so the layout must still be recognisable after values were
    // replaced and columns widened.
    const Records before = readRecords(texts[i]);
    const Records after = readRecords(out);
    // The comparisons of form and sizes are asserts because the loops below index both sides with
    // the same numbers.
    ASSERT_EQ(before.form, after.form) << names[i];
    ASSERT_EQ(before.records.size(), after.records.size()) << names[i];
    size_t replaced = 0;
    for (size_t k = 0; k < before.records.size(); k++) {
      const Record& b = before.records[k];
      const Record& a = after.records[k];
      // Equal line numbers show that redaction neither adds nor removes line breaks, even for the
      // wrapped private-key.
      EXPECT_EQ(b.line, a.line);
      ASSERT_EQ(b.fields.size(), a.fields.size()) << names[i] << " #" << k;
      for (size_t f = 0; f < b.fields.size(); f++) {
        EXPECT_EQ(b.fields[f].key, a.fields[f].key);
        EXPECT_EQ(b.fields[f].line, a.fields[f].line);
        // Values are optional, and a missing one equals only another missing one. A value that
        // differs must therefore still be present, which is checked before it is read.
        if (b.fields[f].value == a.fields[f].value) continue;
        replaced++;
        ASSERT_TRUE(a.fields[f].value) << b.fields[f].key;
        // The expression is true when none of the marks of a replacement is found, so a changed
        // value has to carry at least one of them.
        EXPECT_NE(
            a.fields[f].value->find("redacted-") == std::string::npos &&
                a.fields[f].value->find("192.0.2.") == std::string::npos &&
                a.fields[f].value->find("198.51.100.") == std::string::npos &&
                a.fields[f].value->find("203.0.113.") == std::string::npos &&
                a.fields[f].value->find("4C:5E:0C:") == std::string::npos,
            true)
            << b.fields[f].key << "=" << *a.fields[f].value;
      }
    }
    // Ties the counts to the records, so that a replacement made outside the expected fields is
    // noticed. For the export, the total is one higher than the number of fields that differ.
    EXPECT_EQ(replaced, r.counts().total() - (i == 0 ? 1 : 0)) << names[i];
  }
}

}  // namespace
}  // namespace rifcat

namespace rifcat {
namespace {

// A file cut into parts, each learned and redacted apart, gives the bytes
// of the whole file's copy: the serial that one part says is replaced in
// another, and the counts and the sections left out add up.
TEST(RedactedCopy, InPartsAsWhole) {
  RedactChoices all;
  all.users = true;
  all.addresses = true;
  all.serials = true;
  all.identity = true;
  // The log names the serial number without saying that it is one; only the next section does.
  // Once the file is cut between them, the log's part can't learn it from its own text.
  std::string file =
      block("log print", "10:00 user bob in from 8.8.8.8 on HE0123\n");
  file += sectionBlock(sectionBytes("routerboard print",
                                    zlibCompress("  serial-number: HE0123\n")),
                       76, true);
  // Begins like a section's first line but goes on after it. It must be copied like other text
  // between sections, and no cut may fall on it.
  file += "--BEGIN ROUTEROS SUPOUT SECTION but not quite\n";
  file += block("dump", std::string("\x00\x01", 2));
  file += block("export", std::string(kExport) +
                              "/system identity\nset name=edge\n/ppp secret\n"
                              "add name=bob password=pw\n");
  file += block("identity print", "name: edge\n");
  RedactedCopy whole;
  ASSERT_FALSE(redactSupportFile(file, kKey, all, &whole));
  // Goes from one part, which needs no cut, to more parts than the file has sections.
  for (size_t parts = 1; parts <= 7; parts++) {
    const std::vector<size_t> cuts = supportFileCuts(file, parts);
    // An upper bound only, as there may be fewer places to cut than were asked for.
    EXPECT_LE(cuts.size(), parts - 1);
    std::vector<std::string_view> pieces;
    size_t from = 0;
    for (const size_t cut : cuts) {
      // Cuts rise strictly and the first is above 0, so no part is empty.
      ASSERT_GT(cut, from);
      // A cut falls only where a section begins, so no section is split between two parts.
      EXPECT_TRUE(std::string_view(file).substr(cut).starts_with(
                      "--BEGIN ROUTEROS SUPOUT SECTION\n") ||
                  std::string_view(file).substr(cut).starts_with(
                      "--BEGIN ROUTEROS SUPOUT SECTION\r\n"));
      pieces.push_back(std::string_view(file).substr(from, cut - from));
      from = cut;
    }
    // The rest of the file after the last cut, or the whole file when there was none. The parts
    // are views into file, which must stay unchanged while they are in use.
    pieces.push_back(std::string_view(file).substr(from));
    // Learned in the parts' reverse order, as engines may answer; taught
    // in file order.
    std::vector<std::vector<LearnedValue>> taught(pieces.size());
    for (size_t k = pieces.size(); k-- > 0;) {
      ASSERT_FALSE(learnSupportFilePart(pieces[k], all, &taught[k]));
    }
    RedactedCopy copy;
    for (const std::string_view piece : pieces) {
      RedactedCopy part;
      // Each part is given the values learned from all of them, which is why learning has to be
      // complete before the first part is redacted.
      ASSERT_FALSE(redactSupportFilePart(piece, kKey, all, taught, &part));
      // Adds the part's bytes and counts to the copy, so the parts must come in file order.
      addRedactedPart(copy, std::move(part));
    }
    // Called once, after the last part: the totals that the closing section reports are known only
    // then.
    ASSERT_FALSE(finishRedactedCopy(all, &copy));
    EXPECT_EQ(copy.bytes, whole.bytes) << parts << " parts";
    EXPECT_EQ(redactSummary(copy), redactSummary(whole)) << parts << " parts";
  }
  // The file holds five sections, and the first needs no cut before it, so four cuts are the most
  // it allows even when seven parts are asked for.
  EXPECT_EQ(supportFileCuts(file, 7).size(), 4u);
  // HE0123 is replaced once in the log and once in the section that names it.
  EXPECT_EQ(whole.counts.replaced[static_cast<size_t>(RedactKind::kSerial)],
            2u);
}

}  // namespace
}  // namespace rifcat
