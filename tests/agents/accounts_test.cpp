// Claude accounts: the store, the account folders with their shared links,
// the account each server uses, and what choosing one does to its sessions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "agents/agent_testing.hpp"
#include "agents/claude_accounts.hpp"

namespace ov::test {
namespace {

// Drives the account commands through the app and checks their answers together with what they
// leave on disk. Accounts are listed in claude-accounts.json, and each added one gets a folder
// whose "projects" and "file-history" link into the shared ~/.claude. The account a server uses
// decides the CLAUDE_CONFIG_DIR its sessions start with, and choosing an account ends the server's
// running session. The default account has no folder of its own and can be neither renamed nor
// removed.
class AccountsTest : public AgentTest {};

// The struct starts zeroed, so a missing path shows up as mode 0 and fails the comparison. The
// mask drops the file type bits.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST_F(AccountsTest, AddingUsingAndRemovingAnAccount) {
  add_server("A", "");
  add_server("B", "");
  EXPECT_EQ(window_invoke(app, "claude_accounts", Json{{"server", "A"}}),
            R"({"accounts":[{"id":"default","name":"기본 계정","loggedIn":false}],"current":"default"})");
  // The call succeeds but holds no folder: a server on the default account gets no config folder
  // of its own.
  EXPECT_FALSE(claude_accounts::config_dir_for_server("A").value());

  // The spaces around the name are trimmed; the store further down holds "x".
  std::string id = invoke("claude_account_add", {{"name", " x "}});
  ASSERT_EQ(id.rfind("acct", 0), 0u);
  // This character takes three bytes in UTF-8, so a limit counted in bytes would already refuse
  // the 40-character name.
  std::string forty, forty_one = "가";
  for (int i = 0; i < 40; ++i) forty += "가";
  forty_one += forty;
  std::string second = invoke("claude_account_add", {{"name", forty}});  // 120 bytes, 40 characters
  EXPECT_NE(second, id);  // added within the same millisecond or not, the ids differ
  EXPECT_EQ(invoke_error("claude_account_add", {{"name", forty_one}}), "계정 이름은 1~40글자로 적어주세요.");
  EXPECT_EQ(invoke_error("claude_account_add", {{"name", "   "}}), "계정 이름은 1~40글자로 적어주세요.");

  fs::path folder = app_dir() / "claude-accounts" / id;
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(app_dir() / "claude-accounts.json"), 0600u);
  for (const char* shared : {"projects", "file-history"}) {
    EXPECT_TRUE(fs::is_symlink(folder / shared)) << shared;
    EXPECT_EQ(fs::read_symlink(folder / shared), home() / ".claude" / shared);
  }
  Json store = Json::parse(read_file(app_dir() / "claude-accounts.json"));
  EXPECT_EQ(store["accounts"][0].dump(), R"({"id":")" + id + R"(","name":"x"})");

  EXPECT_EQ(invoke_error("claude_account_rename", {{"id", "default"}, {"name", "y"}}), "그 계정을 찾을 수 없어요.");
  EXPECT_TRUE(invoke("claude_account_rename", {{"id", id}, {"name", "work"}}).is_null());
  // The presence of this file is what turns loggedIn to true in the view below.
  write_file(folder / ".credentials.json", "{}");

  // a session of a server that uses the account runs with its folder
  EXPECT_EQ(invoke_error("claude_account_use", {{"server", "A"}, {"id", "acct0"}}), "그 계정을 찾을 수 없어요.");
  invoke("claude_account_use", {{"server", "A"}, {"id", id}});
  // B keeps using this account until it is removed, which the last part of the test relies on.
  invoke("claude_account_use", {{"server", "B"}, {"id", id}});
  Json view = invoke("claude_accounts", {{"server", "A"}});
  EXPECT_EQ(view["current"], id);
  EXPECT_EQ(view["accounts"][1], (Json{{"id", id}, {"name", "work"}, {"loggedIn", true}}));
  fs::remove(folder / "file-history");  // a link gone missing is made again
  std::string chat = invoke("claude_chat_open", {{"server", "A"}, {"fresh", true}, {"mode", ""}, {"model", ""}});
  ASSERT_TRUE(started(1));
  EXPECT_EQ(starts()[0]["env"]["CLAUDE_CONFIG_DIR"], folder.string());
  EXPECT_TRUE(fs::is_symlink(folder / "file-history"));

  // choosing again ends the server's session
  invoke("claude_account_use", {{"server", "A"}, {"id", "default"}});
  ASSERT_TRUE(events.wait("claude-chat", "\"exited\":true"));
  EXPECT_EQ(invoke("claude_accounts", {{"server", "A"}})["current"], "default");

  EXPECT_EQ(invoke_error("claude_account_remove", {{"id", "default"}}), "기본 계정은 지울 수 없어요.");
  // Written to the shared folder that the account's "projects" link points to. Removal must delete
  // the link without following it.
  write_file(home() / ".claude" / "projects" / "kept.jsonl", "{}");
  EXPECT_TRUE(invoke("claude_account_remove", {{"id", id}}).is_null());
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(home() / ".claude" / "projects" / "kept.jsonl"));  // shared history stays
  // B still pointed at the removed account and falls back to the default.
  EXPECT_EQ(invoke("claude_accounts", {{"server", "B"}})["current"], "default");
  EXPECT_EQ(invoke_error("claude_account_remove", {{"id", id}}), "그 계정을 찾을 수 없어요.");
}

TEST_F(AccountsTest, ARealHistoryFolderIsNotRemovedAndABrokenStoreIsKeptAside) {
  std::string id = invoke("claude_account_add", {{"name", "x"}});
  fs::path folder = app_dir() / "claude-accounts" / id;
  // Puts a real folder where the link was. Its conversations exist nowhere else, so removing the
  // account has to be refused.
  fs::remove(folder / "projects");
  write_file(folder / "projects" / "mine.jsonl", "{}");
  std::string refused = invoke_error("claude_account_remove", {{"id", id}});
  EXPECT_EQ(refused.rfind("대화 기록 연결을 떼어 낼 수 없어요: ", 0), 0u) << refused;
  EXPECT_TRUE(fs::exists(folder / "projects" / "mine.jsonl"));

  write_file(app_dir() / "claude-accounts.json", "{not json");
  // An unreadable store reads as no added accounts, which leaves the default one.
  EXPECT_EQ(invoke("claude_accounts", {{"server", "A"}})["accounts"].size(), 1u);
  // Adding writes the store anew, so the broken text has to be moved aside first.
  invoke("claude_account_add", {{"name", "y"}});
  bool kept = false;
  for (const auto& e : fs::directory_iterator(app_dir()))
    kept |= e.path().filename().string().rfind("claude-accounts.json.bad-", 0) == 0;
  EXPECT_TRUE(kept);

  // an id from the store never leads outside the accounts folder
  EXPECT_FALSE(claude_accounts::account_folder("../../x"));
}

}  // namespace
}  // namespace ov::test
