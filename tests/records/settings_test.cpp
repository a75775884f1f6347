// settings.json, the web accounts inside it, and the web panel and import
// results.
#include "records/settings.hpp"

#include <gtest/gtest.h>

#include "json/json.hpp"
#include "records/record_testing.hpp"

namespace ov {
namespace {

using test::text_error;
using test::value_error;

// Pins how settings and the accounts inside them are read and written. Most reads go through
// read_both, which parses the text directly and through a JSON value and throws if the results
// differ. AppSettings fills in whatever is missing, while an Account must bring its name, hash and
// role; a value of the wrong type or range fails the entire read in either case. Unknown keys are
// skipped on reading and so do not come back on writing.
TEST(AppSettingsRecord, MissingKeysTakeTheirDefaults) {
  // An empty array counts as a record whose fields are all missing, just like an empty object.
  for (const char* text : {"{}", "[]", R"({"later":{"x":[1,2]}})"}) {
    AppSettings s = test::read_both<AppSettings>(text);
    EXPECT_EQ(s, AppSettings{}) << text;
    // The defaults are spelled out because comparing with AppSettings{} alone would still pass if
    // a default changed.
    EXPECT_FALSE(s.autoBackupOnSave);
    EXPECT_TRUE(s.openConsoleOnStart);
    EXPECT_EQ(s.defaultMemoryMib, 4096u);
    EXPECT_EQ(s.keepBackupDays, 30u);
    EXPECT_EQ(s.consoleLineLimit, 2000u);
    EXPECT_EQ(s.backupRoot, "");
    EXPECT_FALSE(s.backupWorldsOnly || s.webPanel || s.webTunnel || s.webDirect);
    EXPECT_EQ(s.webPanelPort, 25566);
    EXPECT_TRUE(s.webAccounts.empty());
  }
  // The array form may stop early: one element sets the first field and the other eleven keep
  // their defaults.
  AppSettings only_first = test::read_both<AppSettings>("[true]");
  AppSettings expected;
  expected.autoBackupOnSave = true;
  EXPECT_EQ(only_first, expected);
}

TEST(AppSettingsRecord, StoredValuesWin) {
  AppSettings s = test::read_both<AppSettings>(
      R"({"openConsoleOnStart":false,"keepBackupDays":0,"webPanelPort":25580,"unknown":true})");
  // A stored false or 0 is a choice and must not be taken for a missing key, whose defaults here
  // are true and 30.
  EXPECT_FALSE(s.openConsoleOnStart);
  EXPECT_EQ(s.keepBackupDays, 0u);
  EXPECT_EQ(s.webPanelPort, 25580);  // only the settings store turns 25580 into 25566
  std::string written = json::to_compact(s);
  EXPECT_EQ(written.find("unknown"), std::string::npos);
  // Keys the input did not have are written as well, so a saved file names all twelve settings.
  EXPECT_EQ(test::keys_in_order(written),
            (std::vector<std::string>{"autoBackupOnSave", "openConsoleOnStart", "defaultMemoryMib", "keepBackupDays",
                                      "consoleLineLimit", "backupRoot", "backupWorldsOnly", "webPanel",
                                      "webPanelPort", "webTunnel", "webDirect", "webAccounts"}));
  EXPECT_EQ(test::read_both<AppSettings>(written), s) << "round trip";

  // Keys of earlier versions (outside service hosts) are skipped, not kept.
  AppSettings older = test::read_both<AppSettings>(
      R"({"webPanel":true,"mojangProfileHost":"evil.example","modrinthApiHost":"evil.example",)"
      R"("mojangSessionHost":"evil.example","skinHosts":["evil.example"]})");
  AppSettings expected;
  expected.webPanel = true;
  EXPECT_EQ(older, expected);
  EXPECT_EQ(json::to_compact(older).find("evil"), std::string::npos);

  // The array form: twelve elements fill every field.
  AppSettings full = test::read_both<AppSettings>(
      R"([true,false,1024,7,500,"/b",true,true,25570,true,true,[["kim","h","매니저",["A"]]]])");
  EXPECT_EQ(full.webPanelPort, 25570);
  ASSERT_EQ(full.webAccounts.size(), 1u);
  // The account is an array inside the array, and its fourth element is the server list.
  EXPECT_EQ(full.webAccounts[0].servers, std::vector<std::string>{"A"});
}

TEST(AppSettingsRecord, BadValuesFailTheWholeRead) {
  // 70000 is above 65535, the largest u16, and 4096.0 is refused although it is a whole number. An
  // empty hash reads, but a missing one does not. The message for a fault inside an account is the
  // same as for a top-level one, without a path to it.
  struct Case {
    std::string text, error;
  } cases[] = {
      {R"({"webPanelPort":70000})", "invalid value: integer `70000`, expected u16"},
      {R"({"webPanelPort":-1})", "invalid value: integer `-1`, expected u16"},
      {R"({"webPanelPort":"25566"})", "invalid type: string \"25566\", expected u16"},
      {R"({"defaultMemoryMib":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"defaultMemoryMib":4096.0})", "invalid type: floating point `4096.0`, expected u32"},
      {R"({"openConsoleOnStart":null})", "invalid type: null, expected a boolean"},
      {R"({"webPanel":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"webPanel":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"([false,true,4096,30,2000,"",false,false,25566,false,false,[],"api.mojang.com"])",
       "invalid length 13, expected fewer elements in array"},
      {R"({"webAccounts":[{"name":"kim","role":"관리자"}]})", "missing field `hash`"},
      {R"({"webAccounts":[{"name":"kim","hash":"","role":"관리자"}]})", "(read)"},
      {R"({"webAccounts":[["kim","$argon2id$x"]]})", "invalid length 2, expected struct Account with 4 elements"},
      {R"({"webAccounts":[{"hash":"h","role":"r"}]})", "missing field `name`"},
      {R"({"webAccounts":[{"name":"kim","hash":"h","role":"매니저","servers":[1]}]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"webAccounts":{}})", "invalid type: map, expected a sequence"},
      {"5", "invalid type: integer `5`, expected struct AppSettings"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(value_error<AppSettings>(c.text), c.error) << c.text;
    // The text parser reports the same message followed by a position; the column is left open.
    // The case that reads has no message to compare, and the thirteen-element case is checked
    // through the value alone.
    if (c.error != "(read)" && !c.error.starts_with("invalid length 13")) {
      EXPECT_TRUE(text_error<AppSettings>(c.text).starts_with(c.error + " at line 1 column ")) << c.text;
    }
  }
  // A repeated key can be noticed only while reading text, since a parsed JSON object holds one
  // value per key. Column 27 is the closing quote of the second `webPanel`.
  EXPECT_EQ(text_error<AppSettings>(R"({"webPanel":true,"webPanel":true})"),
            "duplicate field `webPanel` at line 1 column 27");
  // Nested records refuse repeated keys too, again at the closing quote of the second key.
  EXPECT_EQ(text_error<AppSettings>(R"({"webAccounts":[{"name":"a","name":"a"}]})"),
            "duplicate field `name` at line 1 column 34");
}

TEST(AccountRecord, RolesAreFreeTextAndOnlyExactAdminIsAdmin) {
  // Three elements suffice because servers has a default; two would leave out the role and fail.
  Account three = test::read_both<Account>(R"(["kim","$argon2id$h","관리자"])");
  EXPECT_TRUE(three.servers.empty());
  EXPECT_TRUE(test::read_both<Account>(R"({"name":"kim","hash":"h","role":"관리자"})").servers.empty());

  struct Case {
    std::string role;
    bool admin;
  } cases[] = {{"관리자", true}, {"매니저", false}, {"관리자 ", false}, {"admin", false}, {"", false}};
  // The role is stored exactly as given, even when empty or unknown. The admin check compares
  // without trimming, so a trailing space is enough to lose admin rights.
  for (const auto& c : cases) {
    json::Value v = {{"name", "kim"}, {"hash", "h"}, {"role", c.role}};
    auto account = json::from_value<Account>(v);
    ASSERT_TRUE(account) << c.role;
    EXPECT_EQ(account->role, c.role);
    EXPECT_EQ(is_administrator(*account), c.admin) << c.role;
  }
  EXPECT_EQ(json::to_compact(Account{"lee", "", "매니저", {"srv-1"}}),
            R"({"name":"lee","hash":"","role":"매니저","servers":["srv-1"]})");
}

TEST(WebRecords, ViewsAndSummary) {
  EXPECT_EQ(json::to_compact(WebAccountView{"lee", "매니저", {"srv-1"}}),
            R"({"name":"lee","role":"매니저","servers":["srv-1"]})");
  // the panel switched off: nothing live, the remembered choices still shown
  WebPanelView off;
  off.port = 25600;
  off.wantOutside = true;
  off.accounts = 2;
  off.direct = true;
  EXPECT_EQ(json::to_compact(off),
            R"({"on":false,"port":25600,"key":"","address":"","tunnel":false,"tunnelAddress":"",)"
            R"("wantOutside":true,"accounts":2,"viewers":0,"direct":true})");
  // The same summary in both orders: the value sorts bookmarks first, the compact text keeps
  // instances first as declared.
  EXPECT_EQ(json::to_text(json::to_value(ImportSummary{3, 12, 1})), R"({"bookmarks":12,"instances":3,"skipped":1})");
  EXPECT_EQ(json::to_compact(ImportSummary{3, 12, 1}), R"({"instances":3,"bookmarks":12,"skipped":1})");
}

}  // namespace
}  // namespace ov
