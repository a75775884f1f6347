// A browser's large files over loopback, sent exactly as the web page sends
// them: each file streamed alone to /upload (the file as the body, its name
// in the query), then named by the reference that route answered in the
// command that uses it. And a command body that one caller could never have
// held at once is answered as too large, not as busy.
#include <gtest/gtest.h>

#include <filesystem>

#include "addons/addon_fixtures.hpp"
#include "support/noise.hpp"
#include "support/tiny_zip.hpp"
#include "web/web_testing.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace ov {
namespace {

using test::Client;
using test::HttpReply;

constexpr std::string_view kTooLarge = "보낸 내용이 너무 커요. 명령 하나에는 32MB까지 보낼 수 있어요.";

class LargeFiles : public test::WebServerTest {
 protected:
  void SetUp() override {
    WebServerTest::SetUp();
    add_accounts({{"root", "admin password", "관리자", {}}, {"mia", "manager password", "매니저", {"A"}}});
    start_server();
    manager = sign_in("mia", "manager password");
  }
  // What the web bridge's uploadFile sends; the reference, or "" with a failure.
  std::string upload(std::string_view name, const std::string& bytes, std::string_view session) {
    HttpReply reply = call("POST", "/upload?name=" + std::string(name), bytes, session, nullptr,
                           "Content-Type: application/octet-stream\r\n");
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json().value("value", "");
  }
  nlohmann::json command(std::string_view name, const nlohmann::json& args, std::string_view session) {
    HttpReply reply = post("/api/" + std::string(name), args, session);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json();
  }
  // A command declaring a body of `length`, of which nothing is sent.
  HttpReply declared(std::string_view name, uint64_t length) {
    Client client(port);
    client.send(test::large_body_head(manager, length, {}, "/api/" + std::string(name)));
    client.end_sending();
    return client.read_reply(10s);
  }
  size_t uploads_held() const {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(app_dir() / "uploads", ec); !ec && it != fs::end(it); ++it) ++n;
    return n;
  }
  std::string manager;
};

TEST_F(LargeFiles, A40MBModpackSentAsTheModpackSheetSendsItIsPreviewed) {
  const std::string index = R"({"formatVersion":1,"game":"minecraft","versionId":"1.0","name":"큰 팩",)"
                            R"("files":[{"path":"mods/lithium.jar","env":{"client":"required","server":"required"},)"
                            R"("downloads":["https://cdn.modrinth.com/data/a/lithium.jar"],"fileSize":10},)"
                            R"({"path":"mods/sodium.jar","env":{"client":"required","server":"unsupported"},)"
                            R"("downloads":[],"fileSize":10}],"dependencies":{"minecraft":"1.21.4"}})";
  const std::string pack = test::zip_of({{"modrinth.index.json", index},
                                         {"overrides/config/textures.bin", test::noise(40'000'000, 1)}});
  ASSERT_GT(pack.size(), 40'000'000u);
  std::string reference = upload("%ED%81%B0%20%ED%8C%A9.mrpack", pack, manager);
  ASSERT_TRUE(reference.ends_with("/큰 팩.mrpack")) << reference;

  // previewed, then previewed again (the sheet's second look is the import): the upload stays
  for (int look = 0; look < 2; ++look) {
    nlohmann::json preview = command("preview_mrpack", {{"path", reference}}, manager);
    EXPECT_EQ(preview.dump(), R"({"value":[{"compatibility":"서버용","downloadCount":1,"path":"mods/lithium.jar"},)"
                              R"({"compatibility":"클라이언트 전용","downloadCount":0,"path":"mods/sodium.jar"}]})");
  }
  EXPECT_EQ(command("preview_cfpack", {{"path", reference}}, manager).value("error", "").empty(), false)
      << "not a CurseForge pack, and said so";

  // the reference is its uploader's alone; nothing else of this computer is named
  std::string admin = sign_in("root", "admin password");
  EXPECT_EQ(command("preview_mrpack", {{"path", reference}}, admin).value("error", ""),
            "올린 파일을 찾을 수 없어요. 다시 올려주세요.");
  for (std::string path : {std::string("/etc/passwd"), "../" + reference, std::string("pack.mrpack")})
    EXPECT_EQ(command("preview_mrpack", {{"path", path}}, manager).value("error", ""), "웹에서는 할 수 없는 일이에요.")
        << path;

  // the old way, the pack as Base64 inside the command, could never be held
  HttpReply refused = declared("stash_upload", (pack.size() + 2) / 3 * 4 + 40);
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.json().value("error", ""), kTooLarge);
}

TEST_F(LargeFiles, TwoJarsOf14MiBSentAsTheAddonsTabSendsThemGoIn) {
  ServerInstance a = test::addon_server(home(), "A", "Fabric", "1.21.4");
  test::addon_server(home(), "B", "Fabric", "1.21.4");
  std::vector<std::string> jars;
  for (uint32_t i = 0; i < 2; ++i)
    jars.push_back(test::zip_of({{"fabric.mod.json", test::fabric_mod_json("big" + std::to_string(i), "Big", "1.0")},
                                 {"assets/big/blob.bin", test::noise(14u << 20, i + 7)}}));
  std::vector<std::string> references;
  for (size_t i = 0; i < jars.size(); ++i) references.push_back(upload("big-" + std::to_string(i) + ".jar", jars[i], manager));
  auto files_of = [&](const std::vector<std::string>& refs) {
    nlohmann::json files = nlohmann::json::array();
    for (const std::string& ref : refs) files.push_back({{"name", ref.substr(ref.find('/') + 1)}, {"data", ""}, {"upload", ref}});
    return files;
  };

  // another server's manager may not, and nothing is used up by the refusal
  EXPECT_EQ(command("add_addon_upload", {{"id", "B"}, {"files", files_of(references)}}, manager).value("error", ""),
            "이 서버를 다룰 권한이 없어요.");
  nlohmann::json added = command("add_addon_upload", {{"id", "A"}, {"files", files_of(references)}}, manager);
  EXPECT_EQ(added.dump(), R"({"value":{"added":["big-0.jar","big-1.jar"],"queued":[],"replaced":[]}})");
  for (size_t i = 0; i < jars.size(); ++i)
    EXPECT_EQ(test::read_file(fs::path(a.path) / "mods" / ("big-" + std::to_string(i) + ".jar")), jars[i]);
  EXPECT_EQ(uploads_held(), 0u) << "the jars' uploads are used up";
  EXPECT_EQ(command("add_addon_upload", {{"id", "A"}, {"files", files_of(references)}}, manager).value("error", ""),
            "올린 파일을 찾을 수 없어요. 다시 올려주세요.");

  // a reference of another account's spoils the call, and the caller's own uploads go with it
  std::string admin = sign_in("root", "admin password");
  std::string own = upload("own.jar", jars[0], manager);
  std::string theirs = upload("theirs.jar", jars[1], admin);
  EXPECT_EQ(command("add_addon_upload", {{"id", "A"}, {"files", files_of({own, theirs})}}, manager).value("error", ""),
            "올린 파일을 찾을 수 없어요. 다시 올려주세요.");
  EXPECT_FALSE(fs::exists(fs::path(a.path) / "mods" / "own.jar"));
  EXPECT_EQ(uploads_held(), 2u) << "only the other account's upload and its folder are left";

  // the old way, both jars as Base64 inside the command, could never be held
  HttpReply refused = declared("add_addon_upload", (jars[0].size() + jars[1].size()) * 4 / 3 + 100);
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.json().value("error", ""), kTooLarge);
}

// Too large is for a body that could never be held; one that could, but
// finds the memory taken now, is still told to wait.
TEST_F(LargeFiles, OnlyABodyPastOneCallersShareIsTooLarge) {
  for (uint64_t length : {(32ull << 20) + 1, 190ull << 20}) {
    HttpReply reply = declared("stash_upload", length);
    EXPECT_EQ(reply.status, 413) << length;
    EXPECT_EQ(reply.json().value("error", ""), kTooLarge) << length;
  }
  HttpReply past_all = declared("stash_upload", (192ull << 20) + 1);
  EXPECT_EQ(past_all.status, 413);
  EXPECT_EQ(past_all.json().value("error", ""), "보낸 파일이 너무 커요.");
  EXPECT_EQ(web::panel_status(app)->body_bytes, 0u) << "none of them was held";

  // the same on a smaller share: up to it a body is taken, past it the text names it
  web::stop(app);
  web::Options options;
  options.body_share = 2u << 20;
  options.body_budget = 3u << 20;
  start_server(options);
  manager = sign_in("mia", "manager password");
  std::string args = nlohmann::json{{"name", "a.bin"}, {"data", std::string((2u << 20) - 100, 'A')}}.dump();
  HttpReply whole = call("POST", "/api/stash_upload", args, manager);
  EXPECT_EQ(whole.status, 200);
  EXPECT_FALSE(whole.json().contains("error")) << whole.body.substr(0, 300);
  HttpReply over = declared("stash_upload", (2u << 20) + 1);
  EXPECT_EQ(over.status, 413);
  EXPECT_EQ(over.json().value("error", ""), "보낸 내용이 너무 커요. 명령 하나에는 2MB까지 보낼 수 있어요.");
}

}  // namespace
}  // namespace ov
