// Settings that cannot be read say nothing of the web accounts: a sign-in
// is told to try again, never that there are no accounts yet, and no account
// or settings change from a browser is written over them.
#include <gtest/gtest.h>

#include "support/odd_files.hpp"
#include "web/reply.hpp"
#include "web/web_testing.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;

class UnreadSettings : public test::WebServerTest {};

TEST_F(UnreadSettings, ASignInIsToldToTryAgainAndTheAccountsStayAsTheyWere) {
  add_accounts({{"owner", "owner-password-1", "관리자", {}}});
  start_server();
  std::string session = sign_in("owner", "owner-password-1");
  ASSERT_FALSE(session.empty());
  const fs::path file = app_dir() / "settings.json";
  fs::path kept = file;
  kept += ".kept";
  const std::string stored = test::read_file(file);

  for (bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a FIFO in its place" : "a folder in its place");
    fs::rename(file, kept);
    if (fifo) test::make_fifo(file);
    else fs::create_directory(file);

    test::HttpReply login = post("/login", {{"name", "owner"}, {"password", "owner-password-1"}});
    EXPECT_EQ(login.status, 503) << login.body;
    EXPECT_EQ(login.json().value("error", ""), web::kBusy);

    test::HttpReply account = post(
        "/api/save_web_account",
        {{"name", "guest"}, {"password", "guest-password-1"}, {"role", "매니저"}, {"servers", nlohmann::json::array()}},
        session);
    EXPECT_EQ(account.json().value("error", "").rfind("설정을 읽을 수 없어요: ", 0), 0u) << account.body;
    test::HttpReply settings = post("/api/set_app_settings", {{"settings", nlohmann::json::object()}}, session);
    EXPECT_EQ(settings.json().value("error", "").rfind("설정을 읽을 수 없어요: ", 0), 0u) << settings.body;
    test::HttpReply read = post("/api/get_app_settings", nlohmann::json::object(), session);
    EXPECT_EQ(read.json().value("error", "").rfind("설정을 읽을 수 없어요: ", 0), 0u) << read.body;

    EXPECT_EQ(fifo ? fs::is_fifo(fs::symlink_status(file)) : fs::is_directory(fs::symlink_status(file)), true)
        << "nothing was written in its place";
    fs::remove(file);
    fs::rename(kept, file);
    EXPECT_EQ(test::read_file(file), stored) << "the accounts are as they were";
  }
  // once the file reads again, the owner signs in as ever
  EXPECT_FALSE(sign_in("owner", "owner-password-1").empty());
}

}  // namespace
}  // namespace ov
