// The request core and the endpoints against the loopback panel.
#include <gtest/gtest.h>

#include "panel/fake_panel.hpp"
#include "panel/panel_api.hpp"
#include "support/temp_home.hpp"

namespace ov::panel {
namespace {

using test::FakePanel;

const ServerRef kRef{"abc123", "wings"};

class PanelApiTest : public test::TempHomeTest {
 protected:
  FakePanel fake;
  // The limits are set through a free function and outlive the fixture. TearDown also runs after a
  // failed ASSERT, so the 300 ms used by the timeout test cannot leak into a later one.
  void TearDown() override {
    testing::set_limits(std::nullopt);
    test::TempHomeTest::TearDown();
  }
};

TEST_F(PanelApiTest, RequestsCarryTheAccountKeyAndRefusalsBecomeAdvice) {
  Api api = fake.api();
  auto account = api.account();
  ASSERT_TRUE(account) << account.error();
  EXPECT_EQ(account->id, 7u);
  EXPECT_EQ(account->username, "mira");
  auto seen = fake.requests_to("/api/client/account");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["headers"]["authorization"], "Bearer acct-KEY-5521");
  EXPECT_EQ(seen[0]["headers"]["accept"], "application/json");

  // Four shapes of answer. A text detail such as "D" is shown next to the status, while a numeric
  // detail is left out and its code is not shown in its place. The database message gets its own
  // advice without the status, even on a rename. Plain words with status 200 still count as a
  // failure.
  fake.configure({{"forced",
                   {{"/api/client/servers/wings/abc123/command", {{"status", 403}, {"body", R"({"errors":[{"detail":"D"}]})"}}},
                    {"/api/client/servers/wings/abc123/power", {{"status", 422}, {"body", R"({"errors":[{"detail":5,"code":"C"}]})"}}},
                    {"/api/client/servers/wings/abc123/files/rename", {{"status", 500}, {"body", R"({"errors":[{"detail":"No database host here"}]})"}}},
                    {"/api/client/servers/wings/abc123/files/compress", {{"status", 200}, {"body", "plain words"}}}}}});
  EXPECT_EQ(api.send_command(kRef, "say hi").error(),
            "패널이 계정 키를 받아 주지 않았어요. 계정 화면의 API 자격 증명에서 만든 키인지(Application 키는 여기서 안 돼요), "
            "그 서버에 권한이 있는지 확인해주세요. (403 Forbidden · D) [/api/client/servers/wings/abc123/command]");
  EXPECT_EQ(api.call("POST", "/api/client/servers/wings/abc123/power?x=1", {}, RequestBody::none()).error(),
            "패널이 보낸 값을 받아 주지 않았어요. (422 Unprocessable Entity) [/api/client/servers/wings/abc123/power]");
  EXPECT_EQ(api.rename_file(kRef, "a", "b").error(),
            "패널에 데이터베이스 호스트가 없어요. 관리자 화면 Databases에서 MySQL 호스트를 먼저 등록해주세요. "
            "[/api/client/servers/wings/abc123/files/rename]");
  EXPECT_EQ(api.compress_files(kRef, "", {"a"}).error(), "패널이 준 답이 JSON이 아니에요. 주소가 패널 것인지 확인해주세요.");

  // A handle without an account key and no handle at all are told apart, so the resource query can
  // say which is missing. It answers in a few words where account() gives full advice.
  Api keyless = fake.api(std::nullopt, "app-9", true);
  EXPECT_EQ(keyless.account().error(),
            "계정 API 키가 없어요. 켜기·정지·콘솔은 계정 키로만 돼요 — 패널 등록에서 계정 키도 넣어주세요.");
  EXPECT_EQ(query_server_resources("i1", kRef, &keyless).second.error(), "계정 키 없음");
  EXPECT_EQ(query_server_resources("i1", kRef, nullptr).second.error(), "키 없음");
  EXPECT_EQ(fake.api().application("/users").error(), std::string(kNotAdmin));
}

TEST_F(PanelApiTest, ApplicationPathsFallBackToTheAccountKeyOnlyAfterARefusal) {
  // The forced refusal goes by path and hits both keys alike, so both tries show in the log:
  // application key first, then account key. The error still speaks of the application key, though
  // the last try used the other one.
  fake.configure({{"forced", {{"/api/application/nodes", {{"status", 401}, {"body", "{}"}}}}}});
  Api both = fake.api("acct", "app", true);
  EXPECT_EQ(both.application("/nodes").error(),
            "패널이 Application 키를 받아 주지 않았어요. 관리자 화면의 Application API에서 만든 키인지, "
            "서버·노드·사용자·에그·할당 읽기와 서버 쓰기 권한을 줬는지 확인해주세요. (401 Unauthorized) "
            "[/api/application/nodes]");
  auto tried = fake.requests_to("/api/application/nodes");
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_EQ(tried[0]["headers"]["authorization"], "Bearer app");
  EXPECT_EQ(tried[1]["headers"]["authorization"], "Bearer acct");

  // The fake serves one row per page here. Three rows from three requests also show that an
  // accepted key is not followed by a try of the other. The caller's own filter stays in front of
  // the paging parameters.
  fake.configure({{"backup_pages", 3}});
  auto rows = both.all_pages("/users?filter=x");
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(rows->size(), 3u);
  auto pages = fake.requests_to("/api/application/users");
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[2]["query"], "filter=x&per_page=100&page=3");
}

TEST_F(PanelApiTest, BackupsArePagedUpToTwentyPages) {
  // The panel offers 30 pages of 50, or 1500 backups. Reading stops after page 20, which gives 20
  // times 50 = 1000, and the cut is not reported as an error.
  fake.configure({{"backup_pages", 30}, {"backups_per_page", 50}});
  auto backups = fake.api().list_backups(kRef);
  ASSERT_TRUE(backups) << backups.error();
  EXPECT_EQ(backups->size(), 1000u);
  auto pages = fake.requests_to("/api/client/servers/wings/abc123/backups");
  ASSERT_EQ(pages.size(), 20u);
  EXPECT_EQ(pages[0]["query"], "per_page=50&page=1");
  EXPECT_EQ(pages[19]["query"], "per_page=50&page=20");
  EXPECT_EQ((*backups)[0].created_at, 1704067200u);
  EXPECT_FALSE((*backups)[0].completed);
}

TEST_F(PanelApiTest, FilesAreListedReadWrittenAndDownloadedWithinTheirCaps) {
  fake.configure({{"files", {{"/world/level.dat", "LEVEL"}, {"/a.txt", "hello"}, {"/B.txt", "x"}}}});
  Api api = fake.api();
  auto rows = api.list_files(kRef, "/");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 3u);
  // No folder is configured; "world" comes from the path of the file inside it. Folders lead, then
  // names without regard to case: by byte value B.txt would come before a.txt.
  EXPECT_EQ((*rows)[0], (FileRow{"world", true, 0, 1704034800}));
  EXPECT_EQ((*rows)[1].name, "a.txt");
  EXPECT_EQ((*rows)[2].name, "B.txt");
  EXPECT_EQ(fake.requests_to("/api/client/servers/wings/abc123/files/list")[0]["query"], "directory=%2F");

  // Names are matched with case, so "World" is absent. A path whose parent does not exist is
  // absent as well and not an error.
  EXPECT_EQ(*list_panel_dir_if_present(api, kRef, "world"), ItemKind::Folder);
  EXPECT_EQ(*list_panel_dir_if_present(api, kRef, "World"), ItemKind::Absent);
  EXPECT_EQ(*list_panel_dir_if_present(api, kRef, "nether/level.dat"), ItemKind::Absent);

  EXPECT_EQ(*api.read_file(kRef, "a.txt"), "hello");
  ASSERT_TRUE(api.write_file(kRef, "notes.txt", "written"));
  auto write = fake.requests_to("/api/client/servers/wings/abc123/files/write");
  EXPECT_EQ(write[0]["headers"]["content-type"], "text/plain");
  EXPECT_EQ(write[0]["body"], "written");
  // The cap is inclusive: the five bytes of LEVEL pass with 5 and fail with 4. The message counts
  // in whole megabytes, so a cap of 4 bytes reads as 0MB.
  EXPECT_EQ(*api.download_file(kRef, "world/level.dat", 5), "LEVEL");
  EXPECT_EQ(api.download_file(kRef, "world/level.dat", 4).error(), "파일이 너무 커요(0MB 넘음).");
  EXPECT_EQ(api.download_file(kRef, "gone.txt", 4).error(), "데몬이 파일을 주지 않았어요 (404 Not Found).");
  // The download goes to the daemon and not to the panel's API, so the account key must not travel
  // with it.
  EXPECT_TRUE(fake.requests_to("/daemon/download")[0]["headers"].count("authorization") == 0);
}

TEST_F(PanelApiTest, ChangesSendTheirBodies) {
  Api api = fake.api();
  // Paths are grouped by parent folder after backslashes become slashes, so three files need two
  // requests: a.jar and b.jar under /plugins, c.txt under /. The set keeps the test independent of
  // which request goes first.
  ASSERT_TRUE(api.delete_files(kRef, {"plugins/a.jar", "plugins\\b.jar", "c.txt"}));
  auto deletes = fake.requests_to("/api/client/servers/wings/abc123/files/delete");
  ASSERT_EQ(deletes.size(), 2u);
  std::set<std::string> bodies{deletes[0]["body"], deletes[1]["body"]};
  EXPECT_EQ(bodies, (std::set<std::string>{R"({"files":["a.jar","b.jar"],"root":"/plugins"})",
                                           R"({"files":["c.txt"],"root":"/"})"}));
  EXPECT_EQ(api.delete_files(kRef, {"a", "/"}).error(), "서버 폴더 자체는 다룰 수 없어요.");
  // Outer slashes are stripped and both paths are given from the server root, so one request form
  // also covers a move between folders.
  ASSERT_TRUE(api.rename_file(kRef, "world\\old", "/world/new/"));
  EXPECT_EQ(fake.requests_to("/api/client/servers/wings/abc123/files/rename")[0]["body"],
            R"({"files":[{"from":"world/old","to":"world/new"}],"root":"/"})");
  ASSERT_TRUE(api.create_folder(kRef, "", "backups"));
  EXPECT_EQ(fake.requests_to("/api/client/servers/wings/abc123/files/create-folder")[0]["body"],
            R"({"name":"backups","root":"/"})");
  fake.configure({{"files", {{"/world/a", "A"}, {"/world/b", "B"}}}});  // the daemon packs only what is there
  EXPECT_EQ(*api.compress_files(kRef, "world", {"a", "b"}), "archive.tar.gz");
  ASSERT_TRUE(api.decompress_file(kRef, "world/x.zip"));
  EXPECT_EQ(fake.requests_to("/api/client/servers/wings/abc123/files/decompress")[0]["body"],
            R"({"file":"x.zip","root":"/world"})");
  ASSERT_TRUE(api.send_command(kRef, " /say hi"));
  EXPECT_EQ(fake.requests_to("/api/client/servers/wings/abc123/command")[0]["body"], R"({"command":" /say hi"})");
  // A raw quote would end the quoted filename in the multipart header, so it goes out as %22,
  // while the space stays. The directory is appended to the signed address behind its token.
  ASSERT_TRUE(api.upload_file(kRef, "mods/", "a b\".jar", "JAR"));
  auto upload = fake.requests_to("/daemon/upload");
  ASSERT_EQ(upload.size(), 1u);
  EXPECT_EQ(upload[0]["query"], "token=signed-7731&directory=%2Fmods");
  EXPECT_EQ(upload[0]["body"]["part"], "files");
  EXPECT_EQ(upload[0]["body"]["filename"], "a b%22.jar");
  EXPECT_EQ(upload[0]["body"]["size"], 3);
  EXPECT_EQ(upload[0]["headers"].count("authorization"), 0u);
  // With no daemon named, the listing is requested under elytra. Its result is ignored because the
  // address is what matters.
  ServerRef no_daemon{"abc123", ""};
  (void)api.list_files(no_daemon, "");
  EXPECT_EQ(fake.requests_to("/api/client/servers/elytra/abc123/files/list").size(), 1u);
}

TEST_F(PanelApiTest, TransportFailuresNameTheirKind) {
  // 300 ms is well under the stall of the forced answer, so the request times out instead of
  // getting its {}.
  testing::set_limits(testing::Limits{std::chrono::milliseconds(300), std::chrono::milliseconds(300),
                                      std::chrono::milliseconds(300)});
  fake.configure({{"forced", {{"/api/client/account", {{"status", 200}, {"body", "{}"}, {"stall", 2}}}}}});
  EXPECT_EQ(fake.api().account().error(), "패널에 닿지 못했어요: 시간이 지났어요");
  // a body cut off part-way never reads as an empty file
  fake.configure({{"forced", {{"/api/client/servers/wings/abc123/files/contents",
                               {{"status", 200}, {"body", "half of it"}, {"cut", true}}}}}});
  auto cut = fake.api().read_file(kRef, "server.properties");
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("패널에 닿지 못했어요: ")) << cut.error();
  Api closed{"http://127.0.0.1:1", "k", std::nullopt, false};
  EXPECT_EQ(closed.account().error(), "패널에 닿지 못했어요: 연결하지 못했어요");
}

}  // namespace
}  // namespace ov::panel

namespace ov::panel {
namespace {

TEST_F(PanelApiTest, AResourceCycleKeepsAtMostSixteenRequestsInFlight) {
  // Each answer is held back so that requests overlap and the peak the fake records means
  // something; with instant answers it could stay near 1 and the limit would go untested.
  fake.configure({{"resources_stall", 0.5}});
  auto shared = std::make_shared<const Api>(fake.api());
  auto app_only = std::make_shared<const Api>(fake.api(std::nullopt, "app", true));
  std::vector<ResourceQuery> queries;
  for (int i = 0; i < 40; ++i) queries.push_back({"s" + std::to_string(i), {"id" + std::to_string(i), ""}, shared});
  // This query and the next fail without usable credentials: one has no handle, the other no
  // account key. They still take places 40 and 41, because results follow the order of the queries
  // and not of completion.
  queries.push_back({"no-handle", {"x", ""}, nullptr});
  queries.push_back({"app-only", {"y", ""}, app_only});
  auto results = query_resources_together(queries);
  ASSERT_EQ(results.size(), 42u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(results[i].first, "s" + std::to_string(i));
    ASSERT_TRUE(results[i].second) << results[i].second.error();
    EXPECT_EQ(results[i].second->state, "running");
    EXPECT_EQ(results[i].second->memory_bytes, 1073741824.0);
    EXPECT_EQ(results[i].second->cpu_absolute, 12.5);
  }
  EXPECT_EQ(results[40].second.error(), "키 없음");
  EXPECT_EQ(results[41].second.error(), "계정 키 없음");
  int peak = fake.fetch("GET", "/__peak")["peak"];
  EXPECT_LE(peak, 16);
  EXPECT_GE(peak, 8);  // the requests did overlap
}

}  // namespace
}  // namespace ov::panel
