// The web panel's quick tunnel with a stand-in cloudflared, and the pinned,
// digest-checked download of cloudflared from a loopback release host.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "commands/registry.hpp"
#include "support/https_fake.hpp"
#include "support/odd_files.hpp"
#include "tunnels/quick_tunnel.hpp"
#include "tunnels/tunnel_fakes.hpp"
#include "web/web_testing.hpp"

namespace ov {
namespace {
namespace fs = std::filesystem;

// The rule is strict about the host and loose about what surrounds it: trailing slashes are
// dropped, and a quote, a space or a non-ASCII character ends the address. The first https address
// on a line decides, so a help link followed by a real tunnel address still gives nothing.
TEST(FindTunnelAddress, TakesTheQuickTunnelAddressAlone) {
  struct Case {
    std::string line;
    // nullopt means the line holds no tunnel address, so the reader has to go on to the next line.
    std::optional<std::string> address;
  } cases[] = {
      {"INF |  https://abc-def.trycloudflare.com  |", "https://abc-def.trycloudflare.com"},
      {"INF |  https://abc-def.trycloudflare.com/  |", "https://abc-def.trycloudflare.com"},
      {"url=\"https://x.trycloudflare.com//\"", "https://x.trycloudflare.com"},
      {"INF see https://developers.cloudflare.com/ for help", std::nullopt},
      {"INF https://developers.cloudflare.com then https://a.trycloudflare.com", std::nullopt},
      {"https://trycloudflare.com", std::nullopt},
      {"https://a.trycloudflare.com.evil.example", std::nullopt},
      {"https://a.trycloudflare.com\u00a0more", "https://a.trycloudflare.com"},
      {"no address here", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tunnel::find_tunnel_address(c.line), c.address) << c.line;
}

class WebTunnel : public test::WebServerTest {
 protected:
  fs::path folder() const { return app_dir() / "tunnel"; }
  // Runs a command and folds both outcomes into one JSON value: the parsed reply, or the string
  // "error ..." on failure. A test can compare that string whole; looking up a key in it throws,
  // so an unexpected failure ends the test there.
  nlohmann::json window(std::string_view name, std::string_view args) {
    auto r = window_invoke(app, name, nlohmann::json::parse(args));
    return r ? nlohmann::json::parse(*r) : nlohmann::json("error " + r.error());
  }
  void TearDown() override {
    tunnel::stop(app);
    WebServerTest::TearDown();
  }
};

TEST_F(WebTunnel, SwitchingOnGivesThePublicAddressAndOffEndsTheWholeGroup) {
  start_server();
  // The digest recorded beside the script lets it pass for a program already fetched, so it has to
  // be in place before the switch.
  test::place_program(folder() / "cloudflared", test::kServingCloudflared);
  nlohmann::json on = window("set_web_tunnel", R"({"on":true})");
  EXPECT_EQ(on["tunnel"], true) << on;
  EXPECT_EQ(on["tunnelAddress"], "https://abc-def.trycloudflare.com");
  EXPECT_EQ(on["wantOutside"], true);
  // cloudflared is told the tunnel's own loopback listener, not the LAN port
  uint16_t tunnel_port = web::panel_status(app)->tunnel_port;
  EXPECT_NE(tunnel_port, port);
  // The script writes one argument per line, so comparing the whole file pins their order and
  // rules out extra ones.
  EXPECT_EQ(test::read_file(folder() / "argv"),
            "tunnel\n--no-autoupdate\n--url\nhttp://127.0.0.1:" + std::to_string(tunnel_port) + "\n");
  // The script ends in exec, so the id it wrote stays that of the running process. Using it as a
  // group id relies on cloudflared being started as the leader of its own group.
  pid_t group = test::fake_pid(folder());
  EXPECT_TRUE(platform::process_group_alive(group));
  // the tunnel's name is one this server answers to while the tunnel runs
  const std::string tunnel_page = "Host: abc-def.trycloudflare.com\r\nOrigin: https://abc-def.trycloudflare.com\r\n";
  // 401 means the Host was accepted and only the session is missing; a name the server does not
  // answer to gets 421, as the next call shows for a different tunnel's name.
  EXPECT_EQ(call("POST", "/whoami", "", {}, nullptr, tunnel_page, tunnel_port).status, 401) << "served, not signed in";
  EXPECT_EQ(call("GET", "/", {}, {}, nullptr, "Host: other.trycloudflare.com\r\n", tunnel_port).status, 421);

  // A second start finds the running tunnel and starts nothing.
  fs::remove(folder() / "argv");
  // The script writes argv before it prints its address, so a second launch that got as far as an
  // address would have put the removed file back.
  EXPECT_EQ(tunnel::start(app, port).value_or(""), "https://abc-def.trycloudflare.com");
  EXPECT_FALSE(fs::exists(folder() / "argv"));

  nlohmann::json off = window("set_web_tunnel", R"({"on":false})");
  EXPECT_EQ(off["tunnel"], false);
  EXPECT_EQ(off["tunnelAddress"], "");
  EXPECT_EQ(off["wantOutside"], false);
  // The script's background sleep shares the group, so ending the one recorded process would leave
  // the group alive.
  EXPECT_FALSE(platform::process_group_alive(group)) << "cloudflared and its child are gone";
  // The listener still answers on its port after the tunnel has ended; it is the name that is
  // withdrawn.
  EXPECT_EQ(call("GET", "/", {}, {}, nullptr, tunnel_page, tunnel_port).status, 421) << "no tunnel, no such name";
}

TEST_F(WebTunnel, ACloudflaredThatExitsAtOnceFailsAtOnceAndChangesNoSetting) {
  start_server();
  test::place_program(folder() / "cloudflared", test::kExitingCloudflared);
  auto begun = std::chrono::steady_clock::now();
  nlohmann::json reply = window("set_web_tunnel", R"({"on":true})");
  auto took = std::chrono::steady_clock::now() - begun;
  EXPECT_EQ(reply, "error 터널 주소를 받지 못했어요. 인터넷 연결을 확인하고 다시 시도해주세요.");
  // The script exits without printing an address. The 20-second bound leaves room for a slow
  // machine and still lies clearly under the full wait.
  EXPECT_LT(took, std::chrono::seconds(20)) << "the end of cloudflared ends the wait, not the 30-second limit";
  EXPECT_FALSE(load_app_settings().value().webTunnel);
  EXPECT_EQ(window("web_panel_state", "{}")["tunnel"], false);
}

TEST_F(WebTunnel, ATunnelWhoseCloudflaredDiedShowsAsNone) {
  start_server();
  test::place_program(folder() / "cloudflared", test::kServingCloudflared);
  ASSERT_EQ(window("set_web_tunnel", R"({"on":true})")["tunnel"], true);
  // The death comes from outside, not through tunnel::stop, so the panel has to notice it by
  // itself.
  platform::kill_process_group(test::fake_pid(folder()), SIGKILL);
  nlohmann::json state;
  // Allows about two seconds (100 tries of 20 ms) for the death to be noticed. Running out of
  // tries is no failure here; the checks below decide.
  for (int i = 0; i < 100; ++i) {
    state = window("web_panel_state", "{}");
    if (state["tunnel"] == false) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(state["tunnel"], false);
  EXPECT_EQ(state["tunnelAddress"], "");
  EXPECT_EQ(state["wantOutside"], true) << "the choice stays for the next start";
}

TEST_F(WebTunnel, SwitchingThePanelStopsTheTunnel) {
  start_server();
  test::place_program(folder() / "cloudflared", test::kServingCloudflared);
  ASSERT_EQ(window("set_web_tunnel", R"({"on":true})")["tunnel"], true);
  // Read while the tunnel runs, so that the group can still be checked after the panel is off.
  pid_t group = test::fake_pid(folder());
  nlohmann::json off = window("set_web_panel", R"({"on":false,"port":25580})");
  EXPECT_EQ(off["tunnel"], false);
  EXPECT_FALSE(platform::process_group_alive(group));
}

// The release host: the metadata of the pinned release and the asset.
class CloudflaredDownload : public test::TempHomeTest {
 protected:
  static constexpr std::string_view kMeta = "/repos/cloudflare/cloudflared/releases/tags/2024.12.2";
  static constexpr std::string_view kAsset = "/cloudflare/cloudflared/releases/download/2024.12.2/cloudflared-linux-amd64";

  void SetUp() override {
    TempHomeTest::SetUp();
    fake.route_client();
  }
  // Returns the bare digest; callers add the "sha256:" prefix that the metadata carries. The
  // scratch file stays out of the tunnel folder, whose entries a test counts.
  std::string digest_of(const std::string& bytes) {
    fs::path scratch = data_home() / "scratch";
    test::write_file(scratch, bytes);
    return *file_digest(scratch, DigestKind::Sha256);
  }
  // Another platform's asset comes first in the list, so the digest must be found by asset name,
  // not by position. Without a digest the field is left out altogether. A test may call this
  // repeatedly and relies on the latest route for a path being the one used.
  void serve(const std::string& body, std::optional<std::string> digest) {
    nlohmann::json asset = {{"name", "cloudflared-linux-amd64"}};
    if (digest) asset["digest"] = *digest;
    std::string meta = nlohmann::json{{"tag_name", "2024.12.2"}, {"assets", {{{"name", "cloudflared-windows-amd64.exe"}, {"digest", "sha256:" + std::string(64, '0')}}, asset}}}.dump();
    fake.route(std::string(kMeta), [meta](test::Exchange& e) { e.respond(200, meta, {{"Content-Type", "application/json"}}); });
    fake.route(std::string(kAsset), [body](test::Exchange& e) { e.respond(200, body); });
  }
  // A small real program, padded past the smallest size a real one has.
  static std::string real_elf(size_t size) {
    // Taking the larger size means the program is never cut. The zeros come after the end of the
    // ELF data, so the file still starts as a valid program.
    std::string bytes = test::read_file("/bin/true");
    bytes.resize(std::max(size, bytes.size()), '\0');
    return bytes;
  }
  // Counts asset requests since the test began, so expected numbers add up from step to step;
  // metadata requests are left out.
  size_t asset_requests() {
    size_t n = 0;
    for (const auto& r : fake.requests()) n += r.path == kAsset;
    return n;
  }
  test::HttpsFake fake;
};

TEST_F(CloudflaredDownload, OnlyAnElfProgramWithTheStatedDigestIsKept) {
  const std::string html = "<!doctype html><html><body>Rate limited</body></html>";
  const std::string good = real_elf(1536 * 1024);
  // 1048575 is 1 MiB less one byte. Its ELF start and its digest are both right, which leaves the
  // size as the only ground for refusal.
  const std::string short_elf = real_elf(1048575);
  struct Case {
    std::string name, body;
    std::optional<std::string> digest;
    std::string error;
  } cases[] = {
      {"an HTML page", html, "sha256:" + digest_of(html), "받은 cloudflared 파일이 올바르지 않아요. 잠시 뒤에 다시 시도해주세요."},
      {"another digest", good, "sha256:" + digest_of(html), "받은 cloudflared 파일이 올바르지 않아요. 잠시 뒤에 다시 시도해주세요."},
      {"one byte short", short_elf, "sha256:" + digest_of(short_elf), "받은 cloudflared 파일이 올바르지 않아요. 잠시 뒤에 다시 시도해주세요."},
      {"no digest", good, std::nullopt,
       "cloudflared를 다운로드할 수 없어요: the release 2024.12.2 states no SHA-256 for cloudflared-linux-amd64"},
  };
  // The HTML page comes with its own correct digest, so a matching digest alone is not enough to
  // be kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve(c.body, c.digest);
    auto got = tunnel::ensure_cloudflared();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.error);
    EXPECT_FALSE(fs::exists(app_dir() / "tunnel" / "cloudflared"));
    // An empty folder also shows that no digest record was written for a refused body.
    EXPECT_EQ(std::distance(fs::directory_iterator(app_dir() / "tunnel"), fs::directory_iterator()), 0)
        << "no part file is left";
  }
  // Three of the four cases reach the asset, once each, so a refused body is not asked for again
  // within the same call.
  EXPECT_EQ(asset_requests(), 3u) << "without a digest nothing is fetched";
}

TEST_F(CloudflaredDownload, TheGoodBodyLandsRunnableWithItsDigestAndAChangedFileIsFetchedAgain) {
  const std::string good = real_elf(1536 * 1024);
  std::string digest = digest_of(good);
  serve(good, "sha256:" + digest);
  auto got = tunnel::ensure_cloudflared();
  ASSERT_TRUE(got) << got.error();
  fs::path program = app_dir() / "tunnel" / "cloudflared";
  EXPECT_EQ(*got, program);
  EXPECT_EQ(test::read_file(program), good);
  struct stat st {};
  ASSERT_EQ(::stat(program.c_str(), &st), 0);
  // The mask keeps the setuid, setgid and sticky bits in the comparison and drops the file type.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(test::read_file(app_dir() / "tunnel" / "cloudflared.sha256"), digest + "\n");

  ASSERT_TRUE(tunnel::ensure_cloudflared());
  EXPECT_EQ(asset_requests(), 1u) << "a file matching its record is used as it is";

  // The record still holds the good body's digest, so the changed file no longer matches it and is
  // replaced.
  test::write_file(program, "#!/bin/sh\necho changed\n");
  ASSERT_TRUE(tunnel::ensure_cloudflared());
  EXPECT_EQ(asset_requests(), 2u);
  EXPECT_EQ(test::read_file(program), good);

  // The program itself is intact here; the missing record alone causes the fetch.
  fs::remove(app_dir() / "tunnel" / "cloudflared.sha256");
  ASSERT_TRUE(tunnel::ensure_cloudflared());
  EXPECT_EQ(asset_requests(), 3u) << "a file without a record is not trusted";

  // a record that is there but cannot be read neither vouches for the file
  // nor has it fetched over: it is an error, and a FIFO is never waited on
  const fs::path record = app_dir() / "tunnel" / "cloudflared.sha256";
  for (bool fifo : {false, true}) {
    // fs::remove also takes an empty directory, so it clears the one left by the first round
    // before the FIFO is made.
    fs::remove(record);
    if (fifo) test::make_fifo(record);
    else fs::create_directory(record);
    auto refused = tunnel::ensure_cloudflared();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), std::string("프로그램 확인 기록을 읽을 수 없어요: ") +
                                   (fifo ? "보통 파일이 아니라서 열지 않아요. (No such device or address)" : "파일이어야 할 자리에 폴더가 있어요. (Is a directory)"));
    EXPECT_EQ(test::read_file(program), good);
    // Still three: the refusal comes without a download, and the program on disk is left as it
    // was.
    EXPECT_EQ(asset_requests(), 3u);
  }
  fs::remove(record);
}

TEST_F(CloudflaredDownload, AFailingReleaseHostIsReportedWithItsStatus) {
  // serve() is not called, so the fake host has no route for the release and answers 404.
  auto got = tunnel::ensure_cloudflared();
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().starts_with("cloudflared를 다운로드할 수 없어요: HTTP status client error (404")) << got.error();
}

}  // namespace
}  // namespace ov
