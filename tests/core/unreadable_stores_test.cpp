// Every store the app keeps, made unreadable in each way a test can make
// real (as root, too): a folder, a FIFO or a socket in its place, a link
// that loops or leads through a file, a file that says more bytes than it
// gives, and no descriptor left. The command that reads the store answers the store's
// own sentence with the system's reason after it, and no byte of any store,
// nor of the server's folder, changes: nothing is ever written (or kept
// aside as a damaged copy) after a read that failed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include "addons/pending_queue.hpp"
#include "agents/agent_folders.hpp"
#include "agents/claude_accounts.hpp"
#include "backups/housekeeping.hpp"
#include "core/audit_log.hpp"
#include "core/paths.hpp"
#include "core/settings_store.hpp"
#include "core/working_folders.hpp"
#include "cores/upgrade.hpp"
#include "cores/upgrade_history.hpp"
#include "files/file_trash.hpp"
#include "panel/panel_store.hpp"
#include "platform/secret_key.hpp"
#include "power/local_servers.hpp"
#include "servers/arg_file_gate.hpp"
#include "servers/list_edits.hpp"
#include "servers/older_layout.hpp"
#include "servers/server_audit.hpp"
#include "servers/trash.hpp"
#include "ssh/host_store.hpp"
#include "support/odd_files.hpp"
#include "tasks/automation_history.hpp"
#include "tasks/task_store.hpp"
#include "tunnels/playit_agent.hpp"
#include "worlds/bookmarks.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;

enum class Unreadable { Folder, Fifo, Socket, LinkLoop, ThroughAFile, ShortRead, NoDescriptor };

struct UnreadableWay {
  Unreadable how;
  const char* name;
  const char* reason;  // what the system says, after the store's sentence
};

const UnreadableWay kUnreadableWays[] = {
    {Unreadable::Folder, "a folder in its place", "Is a directory"},
    {Unreadable::Fifo, "a FIFO in its place", "No such device or address"},
    {Unreadable::Socket, "a socket in its place", "No such device or address"},
    {Unreadable::LinkLoop, "a link to itself", "Too many levels of symbolic links"},
    {Unreadable::ThroughAFile, "a link through a file", "Not a directory"},
    {Unreadable::ShortRead, "fewer bytes than its size", "short read"},
    {Unreadable::NoDescriptor, "no descriptor left", "Too many open files"},
};

// A file of the kernel's that says it holds 4096 bytes and gives fewer.
std::optional<fs::path> kernel_short_file() {
  for (const char* candidate : {"/sys/kernel/profiling", "/sys/kernel/mm/transparent_hugepage/enabled",
                                "/sys/kernel/mm/transparent_hugepage/defrag"}) {
    struct stat st {};
    int fd = ::open(candidate, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[8192];
    ssize_t got = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::read(fd, buffer, sizeof buffer) : -1;
    ::close(fd);
    if (got > 0 && got < st.st_size) return fs::path(candidate);
  }
  return std::nullopt;
}

// The lowest descriptor number free now: as the soft limit, it leaves no
// number an open could take.
rlim_t lowest_free_descriptor() {
  int lowest = ::dup(0);
  ::close(lowest);
  return static_cast<rlim_t>(lowest);
}

// Every entry below `root`, links not followed: its kind, a link's target,
// a file's bytes.
std::map<std::string, std::string> entries_below(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string name = it->path().lexically_relative(root).string();
    fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) out[name] = "link to " + fs::read_symlink(it->path()).string();
    else if (fs::is_regular_file(status)) out[name] = "file " + test::read_file(it->path());
    else if (fs::is_directory(status)) out[name] = "folder";
    else out[name] = "special";
  }
  return out;
}

struct KeptStore {
  const char* file;      // below the app data folder
  const char* sentence;  // the store's own words, when it has some
  // The command that reads the store (and would write after it).
  std::function<Result<>(App& app, const ServerInstance& server)> read;
  bool answers = true;       // false: work nobody waits for, which only must leave all as it was
  bool follows_links = true;  // false: a link in its place is refused as a link
};

template <class T>
Result<> without_value(const Result<T>& result) {
  if (!result) return fail(result.error());
  return {};
}

SshHost registered_ssh_host(const std::string& id) {
  SshHost host;
  host.id = id;
  host.name = id;
  host.address = "127.0.0.1";
  host.username = "me";
  host.auth = "password";
  host.fingerprint = "SHA256:confirmed";
  return host;
}

PanelHost registered_panel_host(const std::string& id) { return PanelHost{id, id, "https://panel.example.com", PanelRole::User, {}}; }

constexpr const char* kArgFileRefused = "-javaagent:agent.jar\n";

const KeptStore kKeptStores[] = {
    {"settings.json", "설정을 읽을 수 없어요: ",
     [](App&, const ServerInstance&) { return without_value(set_app_settings(AppSettings{})); }},
    {"instances.json", "서버 목록을 읽을 수 없어요: ",
     [](App& app, const ServerInstance& s) { return without_value(rename_instance(app, {s.id, "새 이름"})); }},
    {"instance-trash.json", "휴지통 기록을 읽을 수 없어요: ",
     [](App& app, const ServerInstance& s) { return trash_instance(app, s.id); }},
    {"audit-log.json", "감사 기록을 읽을 수 없어요: ",
     [](App& app, const ServerInstance& s) {
       append_audit_entry(app, s.id, "서버", "시험", "dropped, never written over the log");
       return without_value(list_audit_entries(app, s.id));
     }},
    {"tasks.json", "작업을 읽을 수 없어요: ",
     [](App&, const ServerInstance& s) {
       return without_value(save_task({"t2", "알림", true, s.id, "notify", "", "안녕", "interval", 5, "", 0}));
     }},
    {"automation-history.json", "자동화 기록을 읽을 수 없어요: ",
     [](App&, const ServerInstance& s) { return record_automation_run({s.id, "알림", "알렸어요", 2}); }},
    {"upgrade-history.json", "업그레이드 기록을 읽을 수 없어요: ",
     [](App& app, const ServerInstance& s) { return without_value(cores::rollback_last_upgrade(app, s.id)); }},
    {"bookmarks.json", "좌표 북마크를 읽을 수 없어요: ",
     [](App&, const ServerInstance& s) {
       return without_value(save_bookmark({std::nullopt, s.id, "마을", "overworld", 1, 2, 3, ""}));
     }},
    {"ssh-hosts.json", "ssh-hosts.json을 읽을 수 없어요: ",
     [](App&, const ServerInstance&) { return save_ssh_host(registered_ssh_host("h2"), "pw-2"); }},
    {"ssh-secrets.json", "ssh-secrets.json을 읽을 수 없어요: ",
     [](App&, const ServerInstance&) { return save_ssh_host(registered_ssh_host("h1"), "pw-new"); }},
    {"panel-hosts.json", "panel-hosts.json을 읽을 수 없어요: ",
     [](App&, const ServerInstance&) { return panel::save_panel_host(registered_panel_host("p2"), "key-2", std::nullopt); }},
    {"panel-secrets.json", "panel-secrets.json을 읽을 수 없어요: ",
     [](App& app, const ServerInstance&) { return without_value(panel::delete_panel_host(app, "p1")); }},
    {"claude-accounts.json", "계정 목록을 읽을 수 없어요: ",
     [](App&, const ServerInstance&) { return without_value(claude_accounts::add_claude_account("둘째")); }},
    {"agent-folders.json", "에이전트 폴더 기록을 읽을 수 없어요: ",
     [](App&, const ServerInstance& s) { return without_value(claude_term::agent_folder(s.id)); }},
    {"server-data/srv/pending/queue.json", "대기 목록을 읽을 수 없어요: ",
     [](App& app, const ServerInstance& s) {
       if (auto start = addons::apply_queue_before_start(app, s.id, s.path, s.core); !start) return start;
       return addons::cancel_pending_addon(app, s.id, "1-0");
     }},
    {"server-data/srv/trash/목록.json", "휴지통 목록을 읽을 수 없어요: ",
     [](App& app, const ServerInstance& s) { return files::trash_server_path(app, s.id, "b.txt"); }},
    {"servers-root.txt", "저장 위치를 읽을 수 없어요: ",
     [](App&, const ServerInstance&) { return without_value(get_servers_root()); }},
    {"playit/playit.toml", "playit 비밀 키를 읽을 수 없어요: ",
     [](App&, const ServerInstance&) { return without_value(playit::linked_playit_key()); }},
    {"server-data/srv/confirmed-arg-file.sha256", "인자 파일 확인 기록을 읽을 수 없어요: ",
     [](App& app, const ServerInstance& s) { return check_installer_arg_file(app, s, "args.txt", kArgFileRefused, false); }},
    {"secrets.key", "",
     [](App&, const ServerInstance&) -> Result<> {
       auto key = platform::user_secret_key(*store_path("secrets.key"));
       if (!key) return fail(key.error());
       return {};
     },
     true, false},
    // the start's moves out of server folders of the older layout
    {"older-layout.json", "",
     [](App&, const ServerInstance&) -> Result<> {
       migrate_instance_folders();
       return {};
     },
     false},
    // the start-up sweep of what killed jobs left
    {"working-jobs/left.json", "",
     [](App&, const ServerInstance&) -> Result<> {
       recover_unfinished_jobs();
       return {};
     },
     false},
};

void PrintTo(const KeptStore& store, std::ostream* out) { *out << store.file; }

class UnreadableStores : public test::TempHomeTest, public ::testing::WithParamInterface<KeptStore> {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    fs::create_directories(home() / "roots");
    // without a session bus the key lives in secrets.key
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_bus_ = bus;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // inside the servers root: trashed, not only taken off the list
    server = test::local_server(home() / "roots", "srv", "");
    test::write_file(fs::path(server.path) / "b.txt", "to the trash");
    test::register_servers({server});
    every_store_holds_something();
  }
  void TearDown() override {
    if (saved_bus_) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_bus_->c_str(), 1);
    TempHomeTest::TearDown();
  }

  // Each store through the app's own writers, so that each is there and whole.
  void every_store_holds_something() {
    ASSERT_TRUE(update_app_settings([](AppSettings& s) -> Result<> {
      s.webAccounts = {{"kim", "$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA", "관리자", {}}};
      return {};
    }));
    ASSERT_TRUE(save_instance_trash({{"gone", "Gone", "/srv/gone", "/srv/.trash/gone", 1, std::nullopt}}));
    append_audit_entry(app, server.id, "서버", "만들기", "first entry");
    ASSERT_TRUE(save_task({"t1", "알림", true, server.id, "notify", "", "hi", "interval", 5, "", 0}));
    ASSERT_TRUE(record_automation_run({server.id, "알림", "알렸어요", 1}));
    ASSERT_TRUE(cores::change_upgrade_history([&](cores::UpgradeHistory& h) {
      h.entries.push_back({{server.id, "1.20", "1.21.1", server.path + "/old.jar", 1}});
    }));
    ASSERT_TRUE(save_bookmark({std::nullopt, server.id, "집", "overworld", 0, 64, 0, ""}));
    ASSERT_TRUE(save_ssh_host(registered_ssh_host("h1"), "pw-1"));
    ASSERT_TRUE(panel::save_panel_host(registered_panel_host("p1"), "key-1", std::nullopt));
    ASSERT_TRUE(claude_accounts::add_claude_account("첫째"));
    ASSERT_TRUE(claude_term::agent_folder(server.id));
    auto pending = addons::pending_dir(server.id);
    ASSERT_TRUE(pending);
    test::write_file(home() / "waiting.jar", "jar");
    ASSERT_TRUE(addons::stage_pending_file(*pending, {"1-0", "", "w.jar", "w", "", "2", "", 1, "직접 넣음"},
                                           home() / "waiting.jar"));
    test::write_file(fs::path(server.path) / "a.txt", "trashed first");
    ASSERT_TRUE(files::trash_server_path(app, server.id, "a.txt"));
    ASSERT_TRUE(set_servers_root((home() / "roots").string()));
    ASSERT_TRUE(playit::save_playit_secret("k3y_ABC"));
    ASSERT_TRUE(check_installer_arg_file(app, server, "args.txt", kArgFileRefused, true));
    note_older_layout_servers();
    test::write_file(app_dir() / "working-jobs" / "left.json", R"({"run":"an earlier run","name":"x"})");
    for (const KeptStore& store : kKeptStores) ASSERT_TRUE(fs::exists(app_dir() / store.file)) << store.file;
  }

  // Puts the kind in the store's place; false when this machine cannot.
  bool make_unreadable(const fs::path& file, Unreadable how) {
    std::error_code ec;
    switch (how) {
      case Unreadable::Folder:
        fs::remove(file);
        fs::create_directory(file);
        return true;
      case Unreadable::Fifo:
        fs::remove(file);
        test::make_fifo(file);
        return true;
      case Unreadable::Socket:
        fs::remove(file);
        test::make_socket(file);
        return true;
      case Unreadable::LinkLoop:
        fs::remove(file);
        fs::create_symlink(file.filename(), file);
        return true;
      case Unreadable::ThroughAFile:
        fs::remove(file);
        test::write_file(home() / "plain", "a file, no folder");
        fs::create_symlink(home() / "plain" / "x", file);
        return true;
      case Unreadable::ShortRead: {
        auto kernel = kernel_short_file();
        if (!kernel) return false;
        fs::remove(file);
        fs::create_symlink(*kernel, file);
        return true;
      }
      case Unreadable::NoDescriptor: return true;  // the file stays as it is
    }
    return false;
  }

  App app;
  ServerInstance server;
  std::optional<std::string> saved_bus_;
};

TEST_P(UnreadableStores, AStoreThatCannotBeReadIsAnErrorAndNothingIsWrittenAfterIt) {
  const KeptStore& store = GetParam();
  const fs::path file = app_dir() / store.file;
  const std::string bytes = test::read_file(file);
  for (const UnreadableWay& kind : kUnreadableWays) {
    SCOPED_TRACE(std::string(store.file) + ", " + kind.name);
    if (!make_unreadable(file, kind.how)) continue;
    const auto data_before = entries_below(app_dir());
    const auto server_before = entries_below(server.path);
    Result<> read = [&] {
      if (kind.how != Unreadable::NoDescriptor) return store.read(app, server);
      test::DescriptorLimit none(lowest_free_descriptor());
      return store.read(app, server);
    }();
    if (store.answers) {
      ASSERT_FALSE(read) << "a store that cannot be read is never taken for an empty one";
      // with no descriptor left, the first store the command opens says so
      if (kind.how != Unreadable::NoDescriptor) {
        EXPECT_EQ(read.error().rfind(store.sentence, 0), 0u) << read.error();
      }
      bool a_link = kind.how == Unreadable::LinkLoop || kind.how == Unreadable::ThroughAFile ||
                    kind.how == Unreadable::ShortRead;
      std::string reason = a_link && !store.follows_links ? "Too many levels of symbolic links" : kind.reason;
      EXPECT_NE(read.error().find(reason), std::string::npos) << read.error();
    }
    EXPECT_EQ(entries_below(app_dir()), data_before) << "no store is written after a failed read";
    EXPECT_EQ(entries_below(server.path), server_before) << "nothing of the server moves either";
    // the store as it was, for the next kind
    std::error_code ec;
    fs::remove(file, ec);
    test::write_file(file, bytes);
  }
  // and once it reads again, the same command gets past it
  if (*store.sentence) {
    auto again = store.read(app, server);
    EXPECT_TRUE(again || again.error().find("읽을 수 없어요") == std::string::npos) << again.error();
  }
}

INSTANTIATE_TEST_SUITE_P(EveryStore, UnreadableStores, ::testing::ValuesIn(kKeptStores),
                         [](const ::testing::TestParamInfo<KeptStore>& info) {
                           std::string name;
                           for (char c : std::string_view(info.param.file))
                             if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) name += c;
                           return name + "_" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace ov
