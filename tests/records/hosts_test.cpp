// ssh-hosts.json, panel-hosts.json, claude-accounts.json and the host views.
#include "records/hosts.hpp"

#include <gtest/gtest.h>

#include "json/json.hpp"
#include "records/record_testing.hpp"

namespace ov {
namespace {

using test::text_error;
using test::value_error;

// Every key besides these four has a default, 22 for the port and empty text for the rest, so a
// short entry in the store file still loads.
TEST(SshHostRecord, FourKeysAreEnough) {
  SshHost host = test::read_both<SshHost>(R"({"id":"h1","name":"거실 우분투","address":"192.168.0.20","username":"ubuntu"})");
  EXPECT_EQ(host, (SshHost{"h1", "거실 우분투", "192.168.0.20", 22, "ubuntu", "", "", "", ""}));
  // An empty auth means no password login, and an empty fingerprint means that nobody has
  // confirmed the host yet.
  EXPECT_FALSE(logs_in_by_password(host));
  EXPECT_FALSE(fingerprint_confirmed(host));
  // Defaults are written out too, so an entry read with four keys is saved with all nine.
  EXPECT_EQ(json::to_pretty(host),
            "{\n  \"id\": \"h1\",\n  \"name\": \"거실 우분투\",\n  \"address\": \"192.168.0.20\",\n  \"port\": 22,\n"
            "  \"username\": \"ubuntu\",\n  \"auth\": \"\",\n  \"keyPath\": \"\",\n  \"fingerprint\": \"\",\n"
            "  \"root\": \"\"\n}");
}

// Password login needs the exact word: a capital or a trailing space already switches it off. A
// fingerprint counts as confirmed once it holds anything besides white space, whatever its format.
TEST(SshHostRecord, LoginAndFingerprintRules) {
  struct Case {
    // The blank cases include U+3000, the wide space of East Asian text, so trimming has to know
    // Unicode spaces and not just ASCII ones.
    std::string auth, fingerprint;
    bool password, confirmed;
  } cases[] = {
      {"password", "SHA256:abc", true, true},
      {"Password", "SHA256:abc", false, true},  // read as written, logs in by key file
      {"key", " \t\n", false, false},
      {"", "\u3000", false, false},
      {"password ", "x", false, true},
  };
  for (const auto& c : cases) {
    json::Value v = {{"id", "h"}, {"name", "n"}, {"address", "a"}, {"username", "u"},
                     {"auth", c.auth}, {"fingerprint", c.fingerprint}};
    SshHost host = json::from_value<SshHost>(v).value();
    // The odd spellings are kept as read. The rules interpret them and the reader does not correct
    // them, so saving the file again does not change the user's text.
    EXPECT_EQ(host.auth, c.auth);
    EXPECT_EQ(logs_in_by_password(host), c.password) << c.auth;
    EXPECT_EQ(fingerprint_confirmed(host), c.confirmed) << c.fingerprint;
  }
}

// A default covers a missing key, not a null one: a null port or root is an error. The port also
// has to be written as a whole number from 0 to 65535, so 22.0 fails although its value would fit.
TEST(SshHostRecord, ReadFailuresAndArrayForm) {
  // The required keys without their braces, so that each case can append one more key and close
  // the object.
  const std::string four = R"("id":"h","name":"n","address":"a","username":"u")";
  struct Case {
    std::string text, error;
  } cases[] = {
      {R"({"id":"h","name":"n","address":"a"})", "missing field `username`"},
      {"{" + four + R"(,"port":70000})", "invalid value: integer `70000`, expected u16"},
      {"{" + four + R"(,"port":-1})", "invalid value: integer `-1`, expected u16"},
      {"{" + four + R"(,"port":22.0})", "invalid type: floating point `22.0`, expected u16"},
      {"{" + four + R"(,"port":null})", "invalid type: null, expected u16"},
      {"{" + four + R"(,"root":null})", "invalid type: null, expected a string"},
      // the defaulted port counts in the length named
      {R"(["h","n","a"])", "invalid length 4, expected struct SshHost with 9 elements"},
      {R"(["h","n"])", "invalid length 2, expected struct SshHost with 9 elements"},
      {R"(["h","n","a",22,"u","","","","",""])", "invalid length 10, expected fewer elements in array"},
  };
  // In array form the reader stops at the first required element it lacks. After three elements
  // the port takes its default and counts as read, so the missing username is reported as length
  // 4. After two, the address is missing and the length is 2.
  for (const auto& c : cases) EXPECT_EQ(value_error<SshHost>(c.text), c.error) << c.text;
  // Five elements reach the last required field, so the other four may be left off the end.
  EXPECT_EQ(test::read_both<SshHost>(R"(["h","n","a",2222,"u"])"), (SshHost{"h", "n", "a", 2222, "u"}));
}

// The host's keys sit on the same level as hasSecret rather than in a nested object, so a new
// field in the view must not reuse a host key's name.
TEST(SshHostRecord, ViewRowsPutTheHostFirst) {
  SshHostView row{SshHost{"h", "n", "a", 22, "u", "key", "/k", "SHA256:x", "/srv"}, true};
  EXPECT_EQ(json::to_compact(std::vector<SshHostView>{row}),
            R"([{"id":"h","name":"n","address":"a","port":22,"username":"u","auth":"key","keyPath":"/k",)"
            R"("fingerprint":"SHA256:x","root":"/srv","hasSecret":true}])");
}

// An entry without a role is an ordinary user with nothing hidden, so a missing key never grants
// admin.
TEST(PanelHostRecord, RoleAndHiddenDefaults) {
  PanelHost old = test::read_both<PanelHost>(R"({"id":"p","name":"우리 패널","url":"https://panel.example.com"})");
  EXPECT_EQ(old, (PanelHost{"p", "우리 패널", "https://panel.example.com", PanelRole::User, {}}));
  EXPECT_EQ(json::to_pretty(std::vector<PanelHost>{old}),
            "[\n  {\n    \"id\": \"p\",\n    \"name\": \"우리 패널\",\n    \"url\": \"https://panel.example.com\",\n"
            "    \"role\": \"user\",\n    \"hidden\": []\n  }\n]");
  // Role and hidden come last, so the array form may end before either of them; here it ends after
  // the role.
  EXPECT_EQ(test::read_both<PanelHost>(R"(["p","n","u","admin"])"), (PanelHost{"p", "n", "u", PanelRole::Admin, {}}));
  // A role can also be an object with the variant as its single key and null as its content. It
  // reads the same as the plain string but is not how the role is written.
  EXPECT_EQ(test::read_both<PanelHost>(R"({"id":"p","name":"n","url":"u","role":{"admin":null}})").role,
            PanelRole::Admin);
  EXPECT_EQ(test::read_both<PanelHost>(R"({"id":"p","name":"n","url":"u","role":{ "user" : null }})").role,
            PanelRole::User);
}

// An unknown role is an error and does not fall back to user. Variants are case-sensitive, and the
// object form takes exactly one key.
TEST(PanelHostRecord, RoleReadFailures) {
  // Ends right after the role's colon, so each case supplies the value and the loop adds the
  // closing brace.
  const std::string head = R"({"id":"p","name":"n","url":"u","role":)";
  struct Case {
    std::string role, error;
  } cases[] = {
      {R"("Admin")", "unknown variant `Admin`, expected `user` or `admin`"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"user":null,"admin":null})", "invalid value: map, expected map with a single key"},
      {"5", "invalid type: integer `5`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<PanelHost>(head + c.role + "}"), c.error) << c.role;
  // The variants hold no data, so a 1 where null belongs is refused. Just the start of the message
  // is compared, which leaves the wording after it open.
  EXPECT_TRUE(value_error<PanelHost>(head + R"({"admin":1}})").starts_with("invalid type: integer `1`, expected "));
  EXPECT_TRUE(value_error<PanelRole>(R"({"admin":1})").starts_with("invalid type: integer `1`, expected "));
  // The helper gives this text when reading succeeds, so a case can state that there is no error.
  EXPECT_EQ(value_error<PanelRole>(R"("admin")"), "(read)");

  // The first three fields are required in either form. Hidden may be missing but not null, the
  // same rule as for the defaulted fields of an SSH host.
  struct Shape {
    std::string text, error;
  } shapes[] = {
      {R"(["p","n"])", "invalid length 2, expected struct PanelHost with 5 elements"},
      {R"(["p","n","u","user",[],1])", "invalid length 6, expected fewer elements in array"},
      {R"({"id":"p","url":"u"})", "missing field `name`"},
      {R"({"id":"p","name":"n","url":"u","hidden":null})", "invalid type: null, expected a sequence"},
  };
  for (const auto& c : shapes) EXPECT_EQ(value_error<PanelHost>(c.text), c.error) << c.text;

  // one bad role fails the whole store file, with its place
  EXPECT_EQ(text_error<std::vector<PanelHost>>(
                R"([{"id":"a","name":"n","url":"u"},{"id":"b","name":"n","url":"u","role":"Admin"}])"),
            "unknown variant `Admin`, expected `user` or `admin` at line 1 column 78");
}

// The two flags follow the host's own keys and tell whether something is stored, so the row has no
// place for the key itself.
TEST(PanelHostRecord, ViewCarriesOnlyWhetherKeysAreStored) {
  PanelHostView row{PanelHost{"p", "n", "u", PanelRole::Admin, {"d3aac109"}}, true, false};
  EXPECT_EQ(json::to_compact(row),
            R"({"id":"p","name":"n","url":"u","role":"admin","hidden":["d3aac109"],"hasKey":true,"hasAppKey":false})");
}

TEST(ClaudeStore, ReadsEmptyAndKeepsTheLastMapping) {
  // Both fields have defaults, so an empty object and an empty array alike read as an empty store.
  EXPECT_EQ(test::read_both<claude::Store>("{}"), claude::Store{});
  EXPECT_EQ(test::read_both<claude::Store>("[]"), claude::Store{});
  EXPECT_EQ(json::to_pretty(claude::Store{}), "{\n  \"accounts\": [],\n  \"servers\": {}\n}");

  // A server listed twice keeps its last account, an unknown key is skipped, and an account may be
  // written as an array of id and name.
  auto store = json::parse_json<claude::Store>(
      R"({"accounts":[["acct1","회사"]],"servers":{"srv-1":"acct1","srv-1":"acct2"},"later":1})");
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(store->accounts, (std::vector<claude::Stored>{{"acct1", "회사"}}));
  EXPECT_EQ(store->servers.at("srv-1"), "acct2");

  // Repeating a field of the record is an error, unlike a repeated key inside the servers map.
  // Columns count from 1 and point to where the reader noticed the problem: 27 is the brace
  // closing the account without a name, 25 the end of the second accounts key.
  struct Case {
    std::string text, error;
  } cases[] = {
      {R"({"accounts":[{"id":"acct1"}]})", "missing field `name` at line 1 column 27"},
      {R"({"accounts":[],"accounts":[]})", "duplicate field `accounts` at line 1 column 25"},
      {R"({"accounts":[["acct1"]]})", "invalid length 1, expected struct Stored with 2 elements at line 1 column 22"},
      {R"({"servers":{"srv-1":1}})", "invalid type: integer `1`, expected a string at line 1 column 21"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<claude::Store>(c.text), c.error) << c.text;
}

TEST(ClaudeStore, AccountOfAServerAndTheReply) {
  // The second server points to an account that is not in the list, as if the account had been
  // removed and the mapping left behind.
  claude::Store store{{{"acct1", "회사"}, {"acct2", "집"}}, {{"srv-1", "acct2"}, {"srv-2", "acct-gone"}}};
  EXPECT_EQ(claude_account_of(store, "srv-1"), "acct2");
  // A mapping to an unknown account falls back to the default just as a missing mapping does, so
  // callers never get an id that the list lacks.
  EXPECT_EQ(claude_account_of(store, "srv-2"), "default");
  EXPECT_EQ(claude_account_of(store, "srv-3"), "default");

  // The view asks this function about login state instead of finding it out itself. It is true for
  // acct1 alone, which leaves the default account logged out here.
  auto logged_in = [](std::string_view id) { return id == "acct1"; };
  // The default account is not in the store; the view puts it in front of the stored ones, which
  // keep their order.
  EXPECT_EQ(json::to_compact(claude_accounts_view(store, "srv-1", logged_in)),
            R"({"accounts":[{"id":"default","name":"기본 계정","loggedIn":false},)"
            R"({"id":"acct1","name":"회사","loggedIn":true},{"id":"acct2","name":"집","loggedIn":false}],)"
            R"("current":"acct2"})");
  // Even an empty store offers one account, so there is always a current one to point to.
  ClaudeAccounts only_default = claude_accounts_view(claude::Store{}, "srv-1", logged_in);
  EXPECT_EQ(only_default.accounts.size(), 1u);
  EXPECT_EQ(only_default.current, "default");
}

TEST(SshReports, KeysInDeclarationOrder) {
  EXPECT_EQ(json::to_compact(HostKey{"ssh-ed25519", "SHA256:x", false}),
            R"({"algorithm":"ssh-ed25519","fingerprint":"SHA256:x","changed":false})");
  // The initializer leaves out the last two fields, so this also shows how they are written by
  // default: an empty error text and an empty list.
  EXPECT_EQ(json::to_compact(BoxInfo{"Ubuntu", "", false, true, {FoundServer{7, "u", "", "java -jar s.jar"}}}),
            R"({"os":"Ubuntu","java":"","screen":false,"tmux":true,)"
            R"("servers":[{"pid":7,"user":"u","folder":"","command":"java -jar s.jar"}],"sftpError":"",)"
            R"("missingTools":[]})");
  EXPECT_EQ(json::to_compact(RemoteEntry{"paper", "/srv/paper", true, false}),
            R"({"name":"paper","path":"/srv/paper","directory":true,"looksLikeServer":false})");
  EXPECT_EQ(json::to_compact(ClaudeInfo{"", "/w", "", false}),
            R"({"path":"","workspace":"/w","live":"","history":false})");
}

}  // namespace
}  // namespace ov
