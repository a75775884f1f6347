// Every record, written on each target and read back, is the same record.
// Each sample differs from its record's defaults in every field, so a field
// that a writer drops or a reader skips shows up as a difference.
#include <gtest/gtest.h>

#include <tuple>

#include "json/json.hpp"
#include "records/addon_targets.hpp"
#include "records/bookmark.hpp"
#include "records/download.hpp"
#include "records/hosts.hpp"
#include "records/inputs.hpp"
#include "records/instance.hpp"
#include "records/journal.hpp"
#include "records/panel.hpp"
#include "records/settings.hpp"
#include "records/task.hpp"

namespace ov {
namespace {

// Builds one filled-in sample per record, writes it as a JSON value, pretty text and compact text,
// and requires each form to read back equal. samples() gathers the records in a tuple and the
// first test runs expect_round_trip over it, so a record is covered there only once it is added to
// that tuple. Views are not read back themselves; expect_flattened checks that their text holds
// the host record followed by their own keys. The sample functions at the top are shared by both
// tests, which keeps a view and its host on the same data.
ServerInstance sample_instance() {
  return {"srv-1718000000000", "야생 서버 \"봄\"", "/home/kim/servers/spring", "Paper", "1.21.4", "script",
          "paper-1.21.4-231.jar", "/usr/lib/jvm/java-21/bin/java", 6144, 2048, "-XX:+UseG1GC\t-Dfile.encoding=UTF-8",
          25570, 3, true, true, "231", 1718000000, 1718100000, "java -Xmx6G -jar paper.jar nogui",
          "start.sh", "9f2c0d", "host-1", true, "panel-1", "d3aac109", "wings"};
}

// Used alone in the tuple and again as the host inside SshHostView, so a field added to the record
// needs a non-default value here.
SshHost sample_ssh_host() {
  return {"ssh-1", "거실 우분투", "192.168.0.20", 2222, "ubuntu", "password", "/home/kim/.ssh/id_ed25519",
          "SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s", "/home/ubuntu/server"};
}

PanelHost sample_panel_host() {
  return {"panel-1", "우리 패널", "https://panel.example.com", PanelRole::Admin, {"d3aac109", "1a2b3c4d"}};
}

PanelServer sample_panel_server() {
  return {"d3aac109", "로비", "node-seoul", "elytra", 8192, 25565, true, true};
}

// Values must differ from the record's defaults, not merely be filled in. That is why AppSettings
// carries false for its second field and 0 for its fourth: their defaults are true and 30, so
// false and 0 are the telling values.
auto samples() {
  // The admin has no servers, which equals the default list, so this account would fail as a
  // sample of its own. It appears only inside AppSettings, while the manager, with one server, is
  // also checked alone.
  Account admin{"kim", "$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA", "관리자", {}};
  Account manager{"lee", "$argon2id$v=19$m=19456,t=2,p=1$c2FsdDI$aGFzaDI", "매니저", {"srv-1718000000000"}};
  return std::make_tuple(
      sample_instance(),
      TrashEntry{"srv-1718000000000", "야생 서버", "/home/kim/servers/spring",
                 "/home/kim/.local/share/com.ostrivelkane.desktop/instance-trash/srv-1718000000000", 1718200000,
                 sample_instance()},
      CreateInstanceInput{"새 서버", "Fabric", "1.20.1", "0.15.11", 8192, 1024, true, "op-7f1c"},
      LaunchSettingsInput{"srv-1", 8192, 1024, "-XX:+UseZGC", ""},
      UpgradeInput{"srv-1", "1.21.4", "232", true},
      RenameInstanceInput{"srv-1", "크리에이티브"},
      manager,
      AppSettings{true, false, 8192, 0, 5000, "/mnt/backup", true, true, 25600, true, true, {admin, manager}},
      WebAccountView{"lee", "매니저", {"srv-1"}},
      WebPanelView{true, 25600, "k3y", "http://192.168.0.5:25600/", true, "https://a-b.trycloudflare.com", true, 2, 1,
                   true},
      ImportSummary{3, 12, 1},
      AuditEntry{"audit-1718000000123", "srv-1", "업그레이드", "서버 업그레이드 (SSH)", "1.20.4 → 1.21.4", 1718000000},
      AutomationHistoryEntry{"srv-1", "매일 백업", "하지 못했어요: 디스크가 가득 찼어요.", 1718000300},
      UpgradeHistoryEntry{"srv-1", "1.20.4", "1.21.4", "/data/server-data/srv-1/upgrade/paper-1.20.4.jar",
                          1718000400},
      CoreBuildNews{"230", "232", "STABLE", true, true},
      Waiting{"wait-1", "sodium-0.5.8.jar", "sodium-0.5.11.jar", "Sodium", "0.5.8", "0.5.11",
              "wait-1-sodium-0.5.11.jar", 1718000500, "저장소"},
      Bookmark{"mark-1718000000000", "srv-1", "마을", "nether", -120, 64, 9000000000, "포탈 옆", 1718000600},
      BookmarkInput{"mark-1", "srv-1", "기지", "end", 10, -64, -20, "메모"},
      Task{"task-1", "밤 백업", false, "srv-1", "backup", "say hi", "곧 백업해요", "daily", 30, "03:30", 1718000700},
      sample_ssh_host(),
      HostKey{"ssh-ed25519", "SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s", true},
      FoundServer{4242, "ubuntu", "/home/ubuntu/server/paper", "java -Xmx4G -jar paper.jar nogui"},
      BoxInfo{"Ubuntu 24.04 LTS", "openjdk version \"21.0.4\"", true, true,
              {FoundServer{4242, "ubuntu", "/srv/mc", "java -jar server.jar"}}, "SFTP를 열 수 없어요: no subsystem",
              {"stat -c", "sha512sum"}},
      RemoteEntry{"paperserver", "/home/ubuntu/server/paperserver", true, true},
      Detected{"Paper", "1.21.4", 25566, "paper-1.21.4-231.jar"},
      sample_panel_host(),
      claude::Stored{"acct1718000000000", "회사 계정"},
      claude::Store{{{"acct1718000000000", "회사 계정"}}, {{"srv-1", "acct1718000000000"}}},
      ClaudeAccount{"acct1718000000000", "회사 계정", true},
      ClaudeAccounts{{ClaudeAccount{"default", "기본 계정", true}}, "acct1"},
      ClaudeInfo{"/usr/local/bin/claude", "/data/agents/srv-1", "session-1", true},
      sample_panel_server(),
      PanelProbe{{sample_panel_server()}, "wings", {"control.console", "file.read"}, "kim", true, true},
      PanelSync{2, 1, {"우리 패널: 키가 맞지 않아요."}},
      PanelAllocation{17, "10.0.0.5", "mc.example.com", 25567},
      PanelVariable{"Server Jar", "The jar to run", "SERVER_JARFILE", "paper.jar", "server.jar", true,
                    "required|string|max:20"},
      PanelStartup{"java -Xmx4G -jar paper.jar", "ghcr.io/pterodactyl/yolks:java_21",
                   {PanelVariable{"Version", "d", "MC_VERSION", "1.21.4", "latest", true, "nullable"}}},
      PanelUser{3, "kim", "kim@example.com"},
      PanelNode{2, "node-seoul"},
      PanelImage{"Java 21", "ghcr.io/pterodactyl/yolks:java_21"},
      PanelEggVariable{"Version", "MC_VERSION", "latest", "마인크래프트 버전"},
      PanelEgg{5, "Minecraft", "Paper", {PanelImage{"Java 21", "yolks:java_21"}}, "java -jar {{SERVER_JARFILE}}",
               {PanelEggVariable{"Jar", "SERVER_JARFILE", "server.jar", "d"}}},
      PanelCreateOptions{3, {PanelUser{3, "kim", "k@x"}}, {PanelNode{2, "n"}}, {PanelEgg{5, "Minecraft", "Paper"}}},
      PanelNewServer{"새 서버", 3, 5, "yolks:java_21", "java -jar server.jar", {{"MC_VERSION", "1.21.4"}}, 4096,
                     10240, 200, 17},
      MarketInstall{"mod", "modrinth", "AANobbMI", "Sodium", "mc1.21-0.6.0", "0.6.0", "sodium-0.6.0.jar"},
      ModpackCreateInput{"1KVo5zza", "/home/kim/Downloads/pack.mrpack", "op-2", 6144},
      MrpackImportInput{"srv-1", "/home/kim/Downloads/pack.mrpack", true},
      GameRule{"keepInventory", "true"},
      WorldSettingsInput{"srv-1", "world", 3, true, SpawnPoint{-10, 64, 2147483647},
                         {GameRule{"doDaylightCycle", "false"}}},
      PlayerAccessInput{"srv-1", "Steve", "069a79f4-44e9-4726-a5be-fca90e38aaf5", "ban"},
      PropertyEntry{"motd", "어서 와요\\n"},
      UploadFile{"mod.jar", "UEsDBAoAAAAAAA==", "9f86d081884c7d659a2feaa0c55ad015/mod.jar"},
      FabricTarget{"1.21.4"},
      ServerDownloadStage{"cancelled", "Paper", "1.21.4"},
      ServerDownloadProgress{"verifying", "Fabric", "1.20.1", 1048576, 4194304});
}

template <class T>
std::string name_of() {
  return std::string(json::record_info<T>().name);
}

template <class T>
void expect_round_trip(const T& sample) {
  // The assertions below are shared by all record types, so a failure needs the record's name in
  // its trace to be traceable.
  SCOPED_TRACE(name_of<T>());
  json::Value written = json::to_value(sample);
  // This stays non-const because the lookup below uses operator[], which adds a null for a key the
  // default record does not write. A sample value then has to differ from null.
  json::Value defaults = json::to_value(T{});
  // Counts keys against the declared fields, which catches a field that to_value leaves out; the
  // loop below sees only keys that were written. A failed ASSERT leaves this function alone, so
  // the remaining records still run.
  ASSERT_EQ(written.size(), json::record_info<T>().fields.size());
  for (const auto& [key, value] : written.items())
    EXPECT_NE(value, defaults[key]) << "the sample leaves `" << key << "` at its default";

  // Both layouts go through the text parser, so whitespace and line breaks must not change what is
  // read.
  for (const std::string& text : {json::to_pretty(sample), json::to_compact(sample)}) {
    auto back = json::parse_json<T>(text);
    // Stops before the dereference below, since a failed read holds an error and no record.
    ASSERT_TRUE(back) << back.error() << "\n" << text;
    EXPECT_EQ(*back, sample) << text;
  }
  // Reads the value straight from to_value, without any text in between.
  auto from_value = json::from_value<T>(written);
  ASSERT_TRUE(from_value) << from_value.error();
  EXPECT_EQ(*from_value, sample);
  // the same text on the value road, as arguments arrive
  auto from_argument = json::from_value<T>(json::Value::parse(json::to_compact(sample)));
  ASSERT_TRUE(from_argument) << from_argument.error();
  EXPECT_EQ(*from_argument, sample);
  // Ties the two writers together: parsing the compact text gives sorted keys, as to_value does,
  // so the texts match only if both wrote the same keys and values. Declaration order plays no
  // part here.
  EXPECT_EQ(json::to_text(written), json::to_text(json::Value::parse(json::to_compact(sample))));
}

TEST(RecordRoundTrip, EveryRecordReadsBackAsWritten) {
  // std::apply unpacks the tuple and the comma fold calls the check once per sample, in tuple
  // order. The temporary tuple lives until the whole call ends, so the references stay valid.
  std::apply([](const auto&... sample) { (expect_round_trip(sample), ...); }, samples());
}

// Views write their host record's keys inline; they are never read, so the
// check is that the inline part reads back as the host and the rest follows.
template <class View, class Base>
void expect_flattened(const View& view, const Base& base, std::vector<std::string> own_keys) {
  SCOPED_TRACE(name_of<View>());
  std::string text = json::to_compact(view);
  // Reading the view's text as its host works because keys the host does not know are skipped.
  auto back = json::parse_json<Base>(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, base);

  // Starts from the host's value and adds the view's own keys, then compares the whole. A key
  // missing from own_keys, or a host value changed by the view, makes the two differ. The own
  // values are copied from the view, so this part checks that they are present, not what they are.
  json::Value expected = json::to_value(base);
  json::Value written = json::to_value(view);
  for (const auto& key : own_keys) {
    ASSERT_TRUE(written.contains(key)) << key;
    expected[key] = written[key];
  }
  EXPECT_EQ(written, expected);
  // The host must be spread out, not nested under the name of a member.
  EXPECT_FALSE(written.contains("instance") || written.contains("host") || written.contains("found"));
  // in the text, the host's keys come first in their own order
  std::string base_text = json::to_compact(base);
  // Dropping the last character removes the closing brace. A host text of {"a":1} becomes {"a":1
  // and must be the start of a view text such as {"a":1,"b":2}.
  EXPECT_EQ(text.substr(0, base_text.size() - 1), base_text.substr(0, base_text.size() - 1));
}

TEST(RecordRoundTrip, ViewsWriteTheirRecordInline) {
  // The list of own keys must name each key InstanceView adds to its host, or the whole-value
  // comparison fails.
  InstanceView running{sample_instance(), "crashed", 3600, "종료 코드 1", true, true, true, 25571};
  expect_flattened(running, sample_instance(),
                   {"status", "uptimeSeconds", "crashReason", "ready", "checking", "unreachable", "nextPort"});
  expect_flattened(SshHostView{sample_ssh_host(), true}, sample_ssh_host(), {"hasSecret"});
  expect_flattened(PanelHostView{sample_panel_host(), true, true}, sample_panel_host(), {"hasKey", "hasAppKey"});
  // FoundFolder puts its own name and path before the inlined keys, so the host-first check in
  // expect_flattened does not fit it. Its texts are spelled out instead.
  Detected found{"Paper", "1.21.4", 25566, "paper.jar"};
  json::Value folder = json::to_value(FoundFolder{"paperserver", "/srv/paperserver", found});
  // Sorted by key name, where the inlined keys mix with the folder's own: core and jar come before
  // name.
  EXPECT_EQ(json::to_text(folder),
            R"({"core":"Paper","jar":"paper.jar","name":"paperserver","path":"/srv/paperserver",)"
            R"("port":25566,"version":"1.21.4"})");
  // Declaration order: the folder's two keys, then core, version, port and jar as Detected
  // declares them.
  EXPECT_EQ(json::to_compact(FoundFolder{"paperserver", "/srv/paperserver", found}),
            R"({"name":"paperserver","path":"/srv/paperserver","core":"Paper","version":"1.21.4",)"
            R"("port":25566,"jar":"paper.jar"})");
}

}  // namespace
}  // namespace ov
