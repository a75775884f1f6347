// The whole program started under prlimit with a desktop's soft limit, its
// descriptors then used up by lowering that limit while it runs: settings.json cannot be opened, and that is an
// error, never the defaults. A settings change is refused, a sign-in is told
// to try again (never that there are no accounts), and settings.json keeps
// every byte, its web accounts included.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <set>

#include "e2e/call_driver.hpp"
#include "e2e/live_call.hpp"
#include "power/local_servers.hpp"
#include "web/reply.hpp"
#include "web/web_testing.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::Json;
using test::window;

// The descriptor numbers the process does not hold now, lowest first.
std::vector<rlim_t> free_descriptors(pid_t pid, size_t count) {
  std::set<rlim_t> held;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    held.insert(std::stoull(entry.path().filename().string()));
  std::vector<rlim_t> free;
  for (rlim_t fd = 0; free.size() < count; ++fd)
    if (!held.contains(fd)) free.push_back(fd);
  return free;
}

// Lowers (or gives back) the soft limit of the running program.
bool set_soft_limit(pid_t pid, rlim_t soft) {
  rlimit now{};
  if (::prlimit(pid, RLIMIT_NOFILE, nullptr, &now) != 0) return false;
  rlimit wanted{std::min(soft, now.rlim_max), now.rlim_max};
  return ::prlimit(pid, RLIMIT_NOFILE, &wanted, nullptr) == 0;
}

class UnreadSettingsE2e : public test::TempHomeTest {};

TEST_F(UnreadSettingsE2e, NoDescriptorForSettingsRefusesASignInAndAChangeAndKeepsTheAccounts) {
  // started as a desktop session starts it, then its limit lowered as it runs
  rlimit own{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
  std::string hard = own.rlim_max == RLIM_INFINITY ? "unlimited" : std::to_string(own.rlim_max);
  test::LiveCall backend({"prlimit", "--nofile=1024:" + hard});
  auto ok = [](const Json& reply) { return reply.is_object() && reply.contains("ok"); };
  ASSERT_TRUE(ok(backend.run(window("save_web_account", {{"name", "root"}, {"password", "root password"},
                                                        {"role", "관리자"}, {"servers", Json::array()}}))))
      << backend.errors();
  uint16_t port = test::free_game_port();
  ASSERT_TRUE(ok(backend.run(window("set_web_panel", {{"on", true}, {"port", port}})))) << backend.errors();
  const fs::path file = app_dir() / "settings.json";
  const std::string stored = test::read_file(file);
  ASSERT_NE(stored.find("\"root\""), std::string::npos);
  rlimit given{};
  ASSERT_EQ(::prlimit(backend.pid(), RLIMIT_NOFILE, nullptr, &given), 0);
  auto sign_in = [&](std::chrono::milliseconds wait) {
    test::Client phone(port, "127.0.7.1");
    phone.send(test::request_text("POST", "/login", Json{{"name", "root"}, {"password", "root password"}}.dump()));
    return phone.read_reply(wait);
  };

  // not a descriptor left: the window's settings change reads nothing, and writes nothing
  ASSERT_TRUE(set_soft_limit(backend.pid(), free_descriptors(backend.pid(), 1)[0]));
  Json changed = backend.run(window("set_app_settings", {{"settings", Json::object()}}));
  EXPECT_EQ(changed.value("err", ""), "설정을 읽을 수 없어요: Too many open files") << changed;

  // a few left: enough for the sign-in's connection, too few for settings.json too
  bool told_to_try_again = false;
  for (size_t left = 1; left <= 4 && !told_to_try_again; ++left) {
    ASSERT_TRUE(set_soft_limit(backend.pid(), free_descriptors(backend.pid(), left).back() + 1));
    test::HttpReply reply = sign_in(5s);
    EXPECT_NE(reply.json().value("error", ""), "앱에서 계정을 먼저 만들어주세요.") << left << " left";
    if (reply.status == 503 && reply.json().value("error", "") == web::kBusy) told_to_try_again = true;
    // what came through signed in for real: the accounts were read whole
    if (reply.status == 200) EXPECT_FALSE(reply.json().value("session", "").empty());
  }
  EXPECT_TRUE(told_to_try_again) << backend.errors();

  ASSERT_TRUE(set_soft_limit(backend.pid(), given.rlim_cur));
  EXPECT_EQ(test::read_file(file), stored) << "settings.json, its web accounts included, is as it was";
  // with descriptors again the owner signs in, and the program answers on
  test::HttpReply again = sign_in(30s);
  EXPECT_EQ(again.status, 200) << again.body;
  EXPECT_TRUE(ok(backend.run(window("get_app_settings")))) << backend.errors();
  EXPECT_NE(backend.errors().find("[web] 설정을 읽을 수 없어요: Too many open files"), std::string::npos)
      << backend.errors();
}

}  // namespace
}  // namespace ov
