// Putting a core into a folder: what each publisher is asked, the digest it
// states, the events, and what is left on disk.
#include "cores/core_download.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/downloads.hpp"
#include "cores/publisher_fakes.hpp"
#include "power/local_servers.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;
using test::Json;

// Runs installs against faked publishers in a temporary home. The fakes answer by URL path and
// record what was asked, and the event log collects what the app announces, so a test can check
// requests, events and files after one install() call.
class CoreDownload : public test::TempHomeTest {
 protected:
  // Without a build the publisher's answer decides which one is taken. An operation id is needed
  // only for a download that is to be cancelled.
  Result<std::optional<fs::path>> install(const std::string& core, const std::string& version,
                                          std::optional<std::string> build = std::nullopt,
                                          const std::string& operation = "") {
    return cores::install_server_core(app.events(), core, version, build, folder(), operation);
  }
  // Creates the folder on first use, so files() can list it even if an install was refused.
  fs::path folder() {
    fs::path dir = home() / "server";
    fs::create_directories(dir);
    return dir;
  }
  std::vector<std::string> stages() { return test::stages_of(events, "server-download"); }
  std::vector<std::string> files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder())) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted for comparison.
    std::sort(names.begin(), names.end());
    return names;
  }

  test::Publishers publishers;
  App app;
  // Declared after app because it is built from it; members are destroyed in reverse, so the log
  // goes before the app it listens to.
  test::EventLog events{app};
};

TEST_F(CoreDownload, PaperTakesTheFirstStableBuildAndChecksItsDigest) {
  std::string jar = test::paperclip_jar("1.21.4");
  publishers.paper("1.21.4", jar);
  auto got = install("Paper", "1.21.4");
  ASSERT_TRUE(got) << got.error();
  // Two layers are checked: the outer Result says whether the install failed, the inner optional
  // whether it names a file.
  ASSERT_TRUE(*got);
  EXPECT_EQ(**got, folder() / "server.jar");
  EXPECT_EQ(test::read_file(folder() / "server.jar"), jar);
  EXPECT_EQ(stages(), (std::vector<std::string>{"resolving", "downloading", "complete"}));
  // The payload is compared whole, so an install without an operation id must not announce an
  // extra field for it. Parsed JSON also ignores key order.
  auto first = Json::parse(events.all("server-download").front().payload);
  EXPECT_EQ(first, (Json{{"stage", "resolving"}, {"core", "Paper"}, {"version", "1.21.4"}}));
}

TEST_F(CoreDownload, AGivenPaperBuildIsTakenWhateverItsChannel) {
  std::string jar = test::paperclip_jar("1.21.4");
  publishers.json("/v3/projects/paper/versions/1.21.4/builds",
                  Json::array({test::paper_build(232, "ALPHA", "https://fill-data.papermc.io/v1/objects/a.jar",
                                                 test::sha256_of(jar)),
                               test::paper_build(231, "STABLE", "https://fill-data.papermc.io/v1/objects/b.jar",
                                                 test::sha256_of("b"))})
                      .dump());
  publishers.file("/v1/objects/a.jar", jar);
  // Build 232 is ALPHA and would be passed over by default. Its jar is the only one served, so
  // taking 231 would fail.
  ASSERT_TRUE(install("Paper", "1.21.4", "232"));
  EXPECT_EQ(test::read_file(folder() / "server.jar"), jar);
  // A build that is missing from the list is an error; no other build is put in its place.
  EXPECT_EQ(install("Paper", "1.21.4", "7").error(), "paper 빌드 7을(를) 찾을 수 없어요.");
}

TEST_F(CoreDownload, AWrongDigestLeavesNothing) {
  // The jar itself is sound, but the build list states the digest of some other text.
  publishers.paper("1.21.4", test::paperclip_jar("1.21.4"), test::sha256_of("something else"));
  EXPECT_EQ(install("Paper", "1.21.4").error(), "다운로드 파일의 SHA-256 검증에 실패했어요. 파일을 사용하지 않았어요.");
  // Looks at the whole folder, so a partial file under a temporary name would be noticed too.
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(events.count("server-download", "\"complete\""), 0u);
}

TEST_F(CoreDownload, UnknownCoresAreRefusedAfterResolving) {
  // Core names are matched exactly: lower-case "paper" is as unknown as the empty name.
  for (std::string core : {"BungeeCord", "paper", ""}) {
    EXPECT_EQ(install(core, "1.21.4").error(), "알 수 없는 서버 코어예요.") << core;
  }
  // The refusal comes after the first event and before any request, so no later stage follows.
  EXPECT_EQ(stages(), std::vector<std::string>{"resolving"});
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(publishers.paths().empty());
}

TEST_F(CoreDownload, VanillaFollowsTheManifestToTheServerFile) {
  std::string jar = test::bundler_jar("24w14a");
  publishers.json("/mc/game/version_manifest_v2.json",
                  Json{{"versions",
                        {{{"id", "24w14a"}, {"type", "snapshot"},
                          {"url", "https://piston-meta.mojang.com/v1/packages/abc/24w14a.json"}}}}}
                      .dump());
  publishers.json("/v1/packages/abc/24w14a.json",
                  Json{{"downloads",
                        {{"server",
                          {{"url", "https://piston-data.mojang.com/v1/objects/x/server.jar"},
                           {"sha1", "0000000000000000000000000000000000000000"}}}}}}
                      .dump());
  publishers.file("/v1/objects/x/server.jar", jar);
  // A SHA-1 error can arise only once the jar has been fetched, so it shows that all three steps
  // were followed: the manifest, the version's own document and the server file it names.
  EXPECT_EQ(install("Vanilla", "24w14a").error(),
            "다운로드 파일의 SHA-1 검증에 실패했어요. 파일을 사용하지 않았어요.");
  // This version is not in the manifest, so the install stops there.
  EXPECT_EQ(install("Vanilla", "1.7.10").error(), "선택한 Minecraft 정식 버전을 찾을 수 없어요.");
}

TEST_F(CoreDownload, VanillaWithoutAServerFileSaysSo) {
  publishers.json("/mc/game/version_manifest_v2.json",
                  Json{{"versions", {{{"id", "1.2"}, {"url", "https://piston-meta.mojang.com/v1/packages/1.2.json"}}}}}
                      .dump());
  // The version exists, but its downloads list only a client.
  publishers.json("/v1/packages/1.2.json", R"({"downloads": {"client": {"url": "x"}}})");
  EXPECT_EQ(install("Vanilla", "1.2").error(), "이 Minecraft 버전은 전용 서버 파일을 제공하지 않아요.");
}

TEST_F(CoreDownload, PurpurLatestBecomesTheConcreteBuild) {
  std::string jar = test::paperclip_jar("1.21.1");
  // The first 32 digits of a SHA-256 have the length of an MD5 but do not match the jar, so the
  // check must fail after the download.
  publishers.json("/v2/purpur/1.21.1/latest", Json{{"build", "2329"}, {"md5", test::sha256_of("x").substr(0, 32)}}.dump());
  publishers.file("/v2/purpur/1.21.1/2329/download", jar);
  EXPECT_EQ(install("Purpur", "1.21.1").error(), "다운로드 파일의 MD5 검증에 실패했어요. 파일을 사용하지 않았어요.");
  // The number from the "latest" answer goes into the download path. That way the file fetched
  // belongs to the digest just read, even if a newer build appears in between.
  EXPECT_EQ(publishers.paths(),
            (std::vector<std::string>{"/v2/purpur/1.21.1/latest", "/v2/purpur/1.21.1/2329/download"}));
  // A build given by number is looked up under its own path, and its 404 becomes a message naming
  // the build.
  publishers.json("/v2/purpur/1.21.1/77", "{}", 404);
  EXPECT_EQ(install("Purpur", "1.21.1", "77").error(), "Purpur 1.21.1의 빌드 77을(를) 찾을 수 없어요.");
}

TEST_F(CoreDownload, FabricBuildsTheLauncherAddressFromLoaderAndInstaller) {
  std::string jar = test::zip_of({{"META-INF/MANIFEST.MF", "Main-Class: net.fabricmc.installer.ServerLauncher\r\n"}});
  publishers.json("/v2/versions/loader/1.21.4",
                  R"([{"loader": {"version": "0.16.10"}}, {"loader": {"version": "0.16.9"}}])");
  publishers.json("/v2/versions/installer", R"([{"version": "1.1.0", "stable": false}, {"version": "1.0.1", "stable": true}])");
  // The path joins the game version, the requested loader and the installer. Installer 1.1.0 is
  // listed first but is not stable, so 1.0.1 has to be used; any other pairing finds no file.
  publishers.file("/v2/versions/loader/1.21.4/0.16.9/1.0.1/server/jar", jar);
  auto got = install("Fabric", "1.21.4", "0.16.9");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(test::read_file(folder() / "server.jar"), jar);
  // The loader is checked against the list for this game version, so the error can name it.
  EXPECT_EQ(install("Fabric", "1.21.4", "0.1").error(), "fabric-loader 0.1은(는) Minecraft 1.21.4에 없어요.");
}

TEST_F(CoreDownload, VelocityTakesTheNewestFamilyAndItsNewestBuild) {
  std::string jar = test::zip_of({{"META-INF/MANIFEST.MF", "Main-Class: com.velocitypowered.proxy.Velocity\r\n"}});
  // The project document as the fill API v3 writes it: families newest
  // first, each newest first; and a family's builds newest first.
  struct Case {
    // Families compare as numbers, so 10.0.0 beats 9.0.0, which would win as text. Within a family
    // the newest release is taken and snapshots are passed over: 3.1.1, not 3.4.0-SNAPSHOT. If the
    // newest family has only snapshots, as in the last case, its newest snapshot is taken instead
    // of the older family's 1.1.9.
    std::string versions;
    std::string chosen;
  } cases[] = {
      {R"({"3.0.0": ["3.4.0-SNAPSHOT", "3.3.0-SNAPSHOT", "3.1.1", "3.1.0", "3.0.0"],
           "1.1.0": ["1.1.9", "1.1.0"], "1.0.0": ["1.0.10", "1.0.9", "1.0.0"]})",
       "3.1.1"},
      // neither the document's order nor the key text's order decides
      {R"({"1.0.0": ["1.0.10"], "10.0.0": ["10.0.1", "10.0.2", "10.0.0"], "9.0.0": ["9.9.9"]})", "10.0.2"},
      {R"({"1.1.0": ["1.1.9"], "3.0.0": ["3.3.0-SNAPSHOT", "3.4.0-SNAPSHOT"]})", "3.4.0-SNAPSHOT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    // The recorded requests pile up over the cases; this count lets each case look at its own.
    size_t asked_before = publishers.paths().size();
    publishers.json("/v3/projects/velocity", R"({"project": {"id": "velocity", "name": "Velocity"}, "versions": )" +
                                                  c.versions + "}");
    std::string base = "https://fill-data.papermc.io/v1/objects/";
    publishers.json("/v3/projects/velocity/versions/" + c.chosen + "/builds",
                    Json::array({test::paper_build(522, "ALPHA", base + "alpha.jar", test::sha256_of("alpha")),
                                 test::paper_build(521, "STABLE", base + "new.jar", test::sha256_of(jar)),
                                 test::paper_build(520, "STABLE", base + "old.jar", test::sha256_of("old"))})
                        .dump());
    // Only the jar of build 521 is served: 522 is newer but ALPHA, and 520 is an older stable
    // build.
    publishers.file("/v1/objects/new.jar", jar);
    // The version argument has no effect for Velocity; the project document decides.
    auto got = install("Velocity", "ignored");
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(test::read_file(folder() / "server.jar"), jar);
    std::vector<std::string> asked = publishers.paths();
    asked.erase(asked.begin(), asked.begin() + static_cast<std::ptrdiff_t>(asked_before));
    EXPECT_EQ(asked, (std::vector<std::string>{"/v3/projects/velocity",
                                               "/v3/projects/velocity/versions/" + c.chosen + "/builds",
                                               "/v1/objects/new.jar"}));
    // Otherwise the next case could read this jar and pass without having installed anything.
    fs::remove(folder() / "server.jar");
  }
  publishers.json("/v3/projects/velocity", R"({"versions": {}})");
  EXPECT_EQ(install("Velocity", "ignored").error(), "velocity의 안정 버전을 찾을 수 없어요.");
}

TEST_F(CoreDownload, PumpkinMustMatchItsReleaseChecksums) {
  std::string program = test::elf_program();
  // Writes the release document with or without a checksum file among its assets, since that
  // decides whether a digest is required.
  auto release = [&](bool with_sums) {
    Json assets = Json::array(
        {{{"name", "pumpkin-X64-Windows.exe"}, {"browser_download_url", "https://github.com/p/w.exe"}},
         {{"name", "pumpkin-X64-Linux"}, {"browser_download_url", "https://github.com/p/pumpkin-X64-Linux"}}});
    if (with_sums)
      assets.push_back({{"name", "checksums.sha256"}, {"browser_download_url", "https://github.com/p/checksums.sha256"}});
    return Json{{"tag_name", "nightly"}, {"assets", assets}}.dump();
  };
  publishers.file("/p/pumpkin-X64-Linux", program);

  // no checksum file: the file's kind is checked, and it can run
  publishers.json("/repos/Pumpkin-MC/Pumpkin/releases/tags/nightly", release(false));
  auto got = install("Pumpkin", "nightly");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(**got, folder() / "pumpkin");
  struct stat info {};
  ASSERT_EQ(::stat((folder() / "pumpkin").c_str(), &info), 0);
  // The mask drops the file type bits. 0755 makes the program executable, which a plain download
  // would not be.
  EXPECT_EQ(info.st_mode & 0777, 0755u);

  publishers.json("/repos/Pumpkin-MC/Pumpkin/releases/tags/nightly", release(true));
  // An empty error means the install must succeed. A digest of 63 digits is not a SHA-256, so its
  // line counts as absent. In the second case the line is found despite two spaces and a CRLF
  // ending, and only then does the digest fail. The third skips a blank line and the line of
  // another file before it reaches the right one.
  struct Case {
    std::string sums, error;
  } cases[] = {
      {std::string(63, 'a') + " pumpkin-X64-Linux\n", "Pumpkin 배포의 SHA-256 정보에 pumpkin-X64-Linux 줄이 없어요."},
      {test::sha256_of("other") + "  pumpkin-X64-Linux\r\n",
       "다운로드 파일의 SHA-256 검증에 실패했어요. 파일을 사용하지 않았어요."},
      {"\n" + test::sha256_of("x") + " pumpkin-X64-Windows.exe\n" + test::sha256_of(program) + "  pumpkin-X64-Linux\n",
       ""},
  };
  for (const Case& c : cases) {
    publishers.file("/p/checksums.sha256", c.sums);
    auto result = install("Pumpkin", "nightly");
    if (c.error.empty()) {
      EXPECT_TRUE(result) << result.error();
    } else {
      EXPECT_EQ(result.error(), c.error);
    }
  }
  // The release lists a checksum file that cannot be fetched. That must fail the install and not
  // be treated like a release without checksums.
  publishers.json("/p/checksums.sha256", "gone", 404);
  auto unreachable = install("Pumpkin", "nightly");
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().starts_with("Pumpkin 배포의 SHA-256 정보를 가져올 수 없어요: HTTP status client error (404"))
      << unreachable.error();

  // The only asset is for Windows, so no download is tried.
  publishers.json("/repos/Pumpkin-MC/Pumpkin/releases/tags/old", R"({"assets": [{"name": "pumpkin-X64-Windows.exe"}]})");
  EXPECT_EQ(install("Pumpkin", "old").error(), "이 Pumpkin 배포 버전에는 Linux용 파일(pumpkin-X64-Linux)이 없어요.");
}

TEST_F(CoreDownload, ADownloadWithoutALengthAnnouncesNone) {
  std::string jar = test::paperclip_jar("1.21.4");
  publishers.json("/v3/projects/paper/versions/1.21.4/builds",
                  Json::array({test::paper_build(1, "STABLE", "https://fill-data.papermc.io/v1/objects/n.jar",
                                                 test::sha256_of(jar))})
                      .dump());
  publishers.file_without_length("/v1/objects/n.jar", jar);
  ASSERT_TRUE(install("Paper", "1.21.4"));
  auto progress = events.all("server-download");
  bool saw_piece = false;
  for (const auto& e : progress) {
    Json payload = Json::parse(e.payload);
    if (payload.contains("received")) {
      saw_piece = true;
      // The total is present but null, so listeners can tell an unknown length from 0.
      EXPECT_TRUE(payload["total"].is_null());
    }
  }
  // Without this the test would pass even if no progress event had been sent and the loop had
  // checked nothing.
  EXPECT_TRUE(saw_piece);
}

TEST_F(CoreDownload, ACancelStopsAtTheNextPieceAndLeavesNothing) {
  // The padding makes the file long enough to arrive in several pieces, and the digest stated
  // below covers it, so nothing but the cancel can end the download early.
  std::string jar = test::paperclip_jar("1.21.4") + std::string(400'000, 'z');
  publishers.json("/v3/projects/paper/versions/1.21.4/builds",
                  Json::array({test::paper_build(1, "STABLE", "https://fill-data.papermc.io/v1/objects/s.jar",
                                                 test::sha256_of(jar))})
                      .dump());
  publishers.slow_file("/v1/objects/s.jar", jar);
  // Removes any cancel mark left for this id, so that the download starts uncancelled.
  clear_download_cancel("op-1");
  std::jthread canceller([&] {
    // Waiting for the first received piece puts the cancel in the middle of the transfer, not
    // before it.
    events.wait("server-download", "\"received\"");
    ASSERT_TRUE(cancel_create_download("op-1"));
  });
  EXPECT_EQ(install("Paper", "1.21.4", std::nullopt, "op-1").error(), "다운로드를 취소했어요.");
  EXPECT_EQ(events.count("server-download", "\"cancelled\""), 1u);
  EXPECT_EQ(events.count("server-download", "\"complete\""), 0u);
  // The pieces already written have to be removed as well.
  EXPECT_TRUE(files().empty());
}

}  // namespace
}  // namespace ov
