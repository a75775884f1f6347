// The whole program started under prlimit with a desktop's soft limit, its
// descriptors then used up by lowering that limit while it runs, or a FIFO
// put in settings.json's place: settings.json cannot be read, and that is an
// error, never the defaults. A settings change is refused, a sign-in is told
// to try again (never that there are no accounts), and settings.json keeps
// every byte, its web accounts included.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <sys/stat.h>

#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "e2e/call_driver.hpp"
#include "e2e/live_call.hpp"
#include "power/local_servers.hpp"
#include "support/descriptors.hpp"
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

class UnreadSettingsE2e : public test::TempHomeTest {
 protected:
  // The program started as a desktop session starts it, with the account
  // "root" and its web panel on.
  void start() {
    backend.emplace(test::desktop_descriptor_limit());
    ASSERT_TRUE(ok(backend->run(window("save_web_account", {{"name", "root"}, {"password", "root password"},
                                                           {"role", "관리자"}, {"servers", Json::array()}}))))
        << backend->errors();
    port = test::free_game_port();
    ASSERT_TRUE(ok(backend->run(window("set_web_panel", {{"on", true}, {"port", port}})))) << backend->errors();
  }
  static bool ok(const Json& reply) { return reply.is_object() && reply.contains("ok"); }

  std::optional<test::LiveCall> backend;
  uint16_t port = 0;
};

TEST_F(UnreadSettingsE2e, NoDescriptorForSettingsRefusesASignInAndAChangeAndKeepsTheAccounts) {
  // started as a desktop session starts it, then its limit lowered as it runs
  ASSERT_NO_FATAL_FAILURE(start());
  test::LiveCall& backend = *this->backend;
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
  EXPECT_EQ(changed.value("err", ""), "설정을 읽을 수 없어요: 열린 파일이 너무 많아요. (Too many open files)") << changed;

  // a few left: enough for the sign-in's connection, too few for settings.json too
  bool told_to_try_again = false;
  for (size_t left = 1; left <= 4 && !told_to_try_again; ++left) {
    ASSERT_TRUE(set_soft_limit(backend.pid(), free_descriptors(backend.pid(), left).back() + 1));
    test::HttpReply reply = sign_in(5s);
    EXPECT_NE(reply.json().value("error", ""), "앱에서 계정을 먼저 만들어주세요.") << left << " left";
    if (reply.status == 503 && reply.json().value("error", "") == web::kBusy) told_to_try_again = true;
    // what came through signed in for real: the accounts were read whole
    if (reply.status == 200) { EXPECT_FALSE(reply.json().value("session", "").empty()); }
  }
  EXPECT_TRUE(told_to_try_again) << backend.errors();

  ASSERT_TRUE(set_soft_limit(backend.pid(), given.rlim_cur));
  EXPECT_EQ(test::read_file(file), stored) << "settings.json, its web accounts included, is as it was";
  // with descriptors again the owner signs in, and the program answers on
  test::HttpReply again = sign_in(30s);
  EXPECT_EQ(again.status, 200) << again.body;
  EXPECT_TRUE(ok(backend.run(window("get_app_settings")))) << backend.errors();
  EXPECT_NE(backend.errors().find("[web] 설정을 읽을 수 없어요: 열린 파일이 너무 많아요. (Too many open files)"), std::string::npos)
      << backend.errors();
}

// Every entry of the data folder, links not followed: its kind and a file's bytes.
std::map<std::string, std::string> data_folder(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    fs::file_status status = it->symlink_status();
    out[it->path().string()] = fs::is_regular_file(status) ? test::read_file(it->path()) : std::to_string(static_cast<int>(status.type()));
  }
  return out;
}

// A FIFO in settings.json's place while eight addresses send sign-ins as
// fast as they are answered and a signed-in administrator changes the
// settings and the accounts: every sign-in is told to try again, every
// change is refused, nothing in the data folder is written, and the fault
// is told now and then, not once a sign-in.
TEST_F(UnreadSettingsE2e, AFifoInSettingsPlaceUnderAFloodOfSignInsRefusesThemAllAndWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string login = test::request_text("POST", "/login", Json{{"name", "root"}, {"password", "root password"}}.dump());
  auto send = [&](const char* from, const std::string& request) {
    test::Client client(port, from);
    client.send(request);
    return client.read_reply(30s);
  };
  std::string session = send("127.0.3.1", login).json().value("session", "");
  ASSERT_FALSE(session.empty());

  const fs::path file = app_dir() / "settings.json";
  fs::rename(file, app_dir() / "kept-settings");
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  const auto before = data_folder(app_dir());
  std::atomic<bool> done{false};
  std::atomic<int> busy{0}, other{0};
  std::vector<std::jthread> flood;
  for (int i = 1; i <= 8; ++i)
    flood.emplace_back([&, from = "127.0.4." + std::to_string(i)] {
      // names of their own, which no account's pace holds back
      for (int n = 0; !done; ++n) {
        test::HttpReply reply = send(from.c_str(), test::request_text("POST", "/login", Json{{"name", from + " " + std::to_string(n)},
                                                                                          {"password", "x"}}.dump()));
        Json body = reply.json();
        (reply.status == 503 && body.is_object() && body.value("error", "") == web::kBusy ? busy : other)++;
      }
    });
  std::this_thread::sleep_for(500ms);
  const std::string refused = "{\"error\":\"설정을 읽을 수 없어요: 보통 파일이 아니라서 열지 않아요. (No such device or address)\"}";
  for (auto [command, args] : {std::pair{"set_app_settings", Json{{"settings", Json::object()}}},
                               {"save_web_account", Json{{"name", "new"}, {"password", "new password"}, {"role", "관리자"},
                                                         {"servers", Json::array()}}}}) {
    test::HttpReply reply = send("127.0.3.1", test::request_text("POST", "/api/" + std::string(command), args.dump(), session));
    EXPECT_EQ(reply.body, refused) << command;
  }
  std::this_thread::sleep_for(1500ms);
  done = true;
  flood.clear();
  EXPECT_EQ(data_folder(app_dir()), before) << "nothing written after a read that failed";
  EXPECT_GT(busy, 100);
  EXPECT_EQ(other, 0) << "no sign-in told anything but to try again";
  std::string errors = backend->errors();
  size_t lines = 0;
  for (size_t at = 0; (at = errors.find("[web] 설정을 읽을 수 없어요", at)) != std::string::npos; ++at) ++lines;
  EXPECT_GE(lines, 1u);
  EXPECT_LE(lines, 5u) << busy << " sign-ins told of it";

  fs::remove(file);
  fs::rename(app_dir() / "kept-settings", file);
  EXPECT_EQ(send("127.0.4.1", login).status, 200);
}

}  // namespace
}  // namespace ov
