// Scheduled tasks of servers on a real sshd and on the fake panel: a backup
// made on the host (old unfinished archives pruned) or asked of the panel,
// and a console line typed into the host's session or sent to the panel.
#include <sys/time.h>

#include "power/local_servers.hpp"
#include "servers/three_places.hpp"
#include "ssh/archives.hpp"
#include "tasks/scheduler.hpp"

namespace ov {

namespace {

class RemoteTasks : public test::ThreePlacesTest {
 protected:
  Task task_for(files::Place place, std::string kind, std::string command = "say hi") {
    Task task;
    task.id = "t1", task.name = "task", task.kind = std::move(kind), task.schedule = "interval";
    task.intervalMinutes = 60, task.command = std::move(command), task.serverId = id_of(place);
    return task;
  }
  std::string run(const Task& task) {
    auto done = run_task(app, task);
    return done ? *done : "error: " + done.error();
  }
};

TEST_F(RemoteTasks, ABackupIsMadeOnTheHostOrAskedOfThePanel) {
  seed({{"world/level.dat", "w"}});
  std::filesystem::path backups = remote_backup_folder(srv.string());
  std::filesystem::create_directories(backups);
  auto made_ago = [&](const std::string& name, time_t ago) {
    test::write_file(backups / name, "archive");
    struct timeval at[2] = {{::time(nullptr) - ago, 0}, {::time(nullptr) - ago, 0}};
    ASSERT_EQ(::utimes((backups / name).c_str(), at), 0);
  };
  made_ago("1-auto.tar.gz.part", 2 * 86400);
  // seven archives 40 days old: past the default 30 days, but the newest
  // five of the server (the new one and four of these) stay
  for (int i = 0; i < 7; ++i) made_ago(std::to_string(10 + i) + "-auto.tar.gz", 40 * 86400 + i * 60);

  std::string ssh = run(task_for(files::Place::Ssh, "backup"));
  ASSERT_TRUE(ssh.starts_with("백업했어요: ") && ssh.ends_with("-auto.tar.gz")) << ssh;
  std::string name = ssh.substr(std::string("백업했어요: ").size());
  EXPECT_TRUE(std::filesystem::exists(backups / name));
  EXPECT_FALSE(std::filesystem::exists(backups / "1-auto.tar.gz.part")) << "a day-old unfinished archive is pruned";
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(std::filesystem::exists(backups / (std::to_string(10 + i) + "-auto.tar.gz")), i < 4) << i;
  EXPECT_EQ(test::audit_of(id).back(), "자동 백업 (SSH)|" + name);

  std::string asked = run(task_for(files::Place::Panel, "backup"));
  ASSERT_TRUE(asked.starts_with("패널에 백업을 맡겼어요: Drovank 자동 ")) << asked;
  auto posts = panel.requests_to("/api/client/servers/wings/abc123/backups");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(posts[0]["body"].get<std::string>())["name"],
            asked.substr(std::string("패널에 백업을 맡겼어요: ").size()));
  EXPECT_EQ(test::audit_of(panel_id).back(), "자동 백업 (패널)|" + asked.substr(std::string("패널에 백업을 맡겼어요: ").size()));
}

TEST_F(RemoteTasks, AConsoleLineGoesToThePanelAndSkipsAStoppedHost) {
  struct Case {
    files::Place place;
    std::string command, result;
  };
  const Case cases[] = {
      {files::Place::Ssh, "say hi", "서버가 꺼져 있어 건너뛰었어요."},
      {files::Place::Panel, "say hi", "명령을 보냈어요: say hi"},
      {files::Place::Ssh, "say\nop me", "error: 콘솔 명령에는 줄바꿈을 넣을 수 없어요."},
      {files::Place::Panel, "say\nop me", "error: 콘솔 명령에는 줄바꿈을 넣을 수 없어요."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(run(task_for(c.place, "command", c.command)), c.result) << test::place_name(c.place);
  auto sent = panel.requests_to("/api/client/servers/wings/abc123/command");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(sent[0]["body"].get<std::string>()), nlohmann::json({{"command", "say hi"}}));
}

}  // namespace
}  // namespace ov
