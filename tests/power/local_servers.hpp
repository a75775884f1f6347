#pragma once
// Local servers for tests: a folder with a server jar, server.properties on
// a free port and a scenario for fake-java, registered with `java` pointing
// at fake-java; an event recorder; and what the fake wrote down.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/batcher.hpp"
#include "core/paths.hpp"
#include "json/json.hpp"
#include "power/process_table.hpp"
#include "records/journal.hpp"
#include "platform/process.hpp"
#include "platform/process_list.hpp"
#include "records/instance.hpp"
#include "servers/instance_store.hpp"
#include "servers/start_scripts.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"
#include "tools/fake_server_process.hpp"

namespace ov::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A port nobody listens on now, on every interface.
inline uint16_t free_game_port() { return closed_port(); }

// <dir>/bin/java, a link to fake-java: the name a Java program must have.
inline fs::path fake_java_link(const fs::path& dir) {
  fs::create_directories(dir / "bin");
  fs::path link = dir / "bin" / "java";
  std::error_code ec;
  if (!fs::exists(link, ec)) fs::create_symlink(fake_java_path(), link);
  return link;
}

// A local server in <root>/<id> that runs `scenario` (fake-java directives).
inline ServerInstance local_server(const fs::path& root, const std::string& id, const std::string& scenario,
                                   const std::string& extra_properties = "") {
  fs::path folder = root / id;
  fs::create_directories(folder);
  write_file(folder / "server.jar", "not really a jar");
  uint16_t port = free_game_port();
  write_file(folder / "server.properties", "server-port=" + std::to_string(port) + "\n" + extra_properties);
  write_file(folder / "fake-scenario.txt", "lifetime 120\n" + scenario);
  ServerInstance server;
  server.id = id;
  server.name = "Test " + id;
  server.path = folder.string();
  server.core = "Paper";
  server.version = "1.21.1";
  server.serverJar = (folder / "server.jar").string();
  server.javaPath = fake_java_link(root).string();
  server.maxMemoryMib = 1024;
  server.port = port;
  return server;
}

inline void register_servers(const std::vector<ServerInstance>& servers) {
  auto saved = change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    for (const ServerInstance& s : servers) {
      std::erase_if(list, [&](const ServerInstance& old) { return old.id == s.id; });
      list.push_back(s);
    }
    return {};
  });
  ASSERT_TRUE(saved) << saved.error();
}

inline ServerInstance stored_instances_of(const std::string& id) {
  auto found = find_instance(id);
  EXPECT_TRUE(found) << found.error();
  return found ? *found : ServerInstance{};
}

inline std::vector<std::string> file_lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The process id of fake-java, once it wrote it down.
inline pid_t fake_java_pid(const fs::path& folder) {
  auto line = wait_for_file_line(folder / "fake-java-pid.txt", 15s);
  if (!line) return 0;
  return static_cast<pid_t>(std::stol(line->substr(0, line->find(' '))));
}

// The process group fake-java ran in, once it wrote it down.
inline pid_t fake_group(const fs::path& folder) {
  auto line = wait_for_file_line(folder / "fake-java-pid.txt", 15s);
  if (!line) return 0;
  return static_cast<pid_t>(std::stol(line->substr(line->find(' ') + 1)));
}

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

// Every event the application emits, in order.
class EventLog {
 public:
  explicit EventLog(App& app) : app_(app) {
    handle_ = app.events().subscribe([this](std::string_view name, std::string_view payload) {
      std::lock_guard lock(lock_);
      events_.push_back({std::string(name), std::string(payload)});
      arrived_.notify_all();
    });
  }
  ~EventLog() { app_.events().unsubscribe(handle_); }

  struct Event {
    std::string name, payload;
  };

  // Waits for the n-th (from 1) event of that name whose payload holds `text`.
  bool wait(std::string_view name, std::string_view text, std::chrono::milliseconds limit = 10s, size_t nth = 1) {
    std::unique_lock lock(lock_);
    return arrived_.wait_for(lock, limit, [&] { return count_locked(name, text) >= nth; });
  }
  size_t count(std::string_view name, std::string_view text = "") {
    std::lock_guard lock(lock_);
    return count_locked(name, text);
  }
  std::vector<Event> all(std::string_view name) {
    std::lock_guard lock(lock_);
    std::vector<Event> out;
    for (const auto& e : events_)
      if (e.name == name) out.push_back(e);
    return out;
  }

 private:
  size_t count_locked(std::string_view name, std::string_view text) {
    size_t n = 0;
    for (const auto& e : events_) n += e.name == name && e.payload.find(text) != std::string::npos;
    return n;
  }
  App& app_;
  size_t handle_ = 0;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<Event> events_;
};

// The audit entries of a server, oldest first, as "action|detail".
inline std::vector<std::string> audit_of(const std::string& server_id) {
  std::vector<std::string> out;
  auto path = audit_log_path();
  std::error_code ec;
  if (!path || !fs::exists(*path, ec)) return out;
  auto entries = json::parse_json<std::vector<AuditEntry>>(read_file(*path));
  if (!entries) return out;
  for (const AuditEntry& e : *entries)
    if (e.serverId == server_id) out.push_back(e.action + "|" + e.detail);
  return out;
}

// Ends whatever the servers of a test left running.
inline void end_fake_groups(const std::vector<fs::path>& folders) {
  for (const fs::path& folder : folders) {
    std::ifstream in(folder / "fake-java-pid.txt");
    long pid = 0, group = 0;
    if (in >> pid >> group && group > 1) ::kill(-static_cast<pid_t>(group), SIGKILL);
    std::ifstream grand(folder / "fake-grandchild-pid.txt");
    long g = 0;
    if (grand >> g && g > 1) ::kill(static_cast<pid_t>(g), SIGKILL);
  }
}

// An application with fake servers; whatever still runs at the end is ended.
class LocalServerTest : public TempHomeTest {
 protected:
  App app;
  EventLog events{app};
  std::vector<fs::path> folders;

  ServerInstance add_server(const std::string& id, const std::string& scenario, const std::string& properties = "") {
    ServerInstance server = local_server(home() / "servers", id, scenario, properties);
    folders.push_back(server.path);
    register_servers({server});
    return server;
  }
  // A server started through its start file, which runs its Java and then `after`.
  ServerInstance add_scripted_server(const std::string& id, const std::string& scenario, const std::string& after = "") {
    ServerInstance server = local_server(home() / "servers", id, scenario);
    folders.push_back(server.path);
    std::string body = "\"" + server.javaPath + "\" -jar server.jar nogui\n" + after;
    write_file(fs::path(server.path) / "start.sh", body);
    server.startScript = "start.sh";
    server.startScriptHash = sha256_hex(body);
    register_servers({server});
    return server;
  }
  void SetUp() override {
    TempHomeTest::SetUp();
    console::start_log_batcher(app);
  }
  bool ready(const std::string& id, std::chrono::milliseconds limit = 10s) {
    return eventually([&] {
      return app.processes().with([&](auto& t) { return t.contains(id) && t.at(id).ready; });
    }, limit);
  }
  bool running(const std::string& id) {
    return app.processes().with([&](auto& t) { return t.contains(id); });
  }
  void TearDown() override {
    stop_servers_on_exit(app, 0ms, 10ms);
    end_fake_groups(folders);
    TempHomeTest::TearDown();
  }
};

}  // namespace ov::test
