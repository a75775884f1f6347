// Forge and NeoForge: the installer chosen, fetched with the Maven digest,
// run with Java in the server folder, and what a failed run leaves.
#include "cores/forge_install.hpp"

#include <gtest/gtest.h>

#include "core/checksums.hpp"
#include "core/downloads.hpp"
#include "cores/core_download.hpp"
#include "cores/publisher_fakes.hpp"
#include "power/local_servers.hpp"
#include "servers/create.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;
using test::Json;
using namespace std::chrono_literals;

// The installer the fake Maven serves; any zip will do for the stand-in java.
const std::string kInstaller = test::zip_of({{"META-INF/MANIFEST.MF", "Main-Class: installer.Main\r\n"}});

// file_digest works on a file, so the bytes go through `scratch`, which is overwritten and then
// deleted. Pass a path that holds nothing worth keeping.
std::string sha1_of(const fs::path& scratch, const std::string& bytes) {
  test::write_file(scratch, bytes);
  auto digest = file_digest(scratch, DigestKind::Sha1).value();
  fs::remove(scratch);
  return digest;
}

// Shared ground for the installer tests: a temporary home with an existing server folder, a fake
// Maven and an event log. The members are built in declaration order, so `publishers` switches the
// routing on before `app` exists, and `events` can attach to a finished `app`. Keep that order.
class ForgeInstall : public test::TempHomeTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because folder() is derived from home().
    TempHomeTest::SetUp();
    fs::create_directories(folder());
  }
  fs::path folder() { return home() / "server"; }
  // Serves an installer and its digest side by side. The id appears twice in the address:
  // 1.20.1-47.2.0 gives .../1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar. `sha1_body` is sent
  // unchanged, so a test can serve a malformed or wrong digest, and a later call for the same id
  // replaces the earlier answer.
  void serve_forge(const std::string& id, const std::string& sha1_body) {
    std::string base = "/net/minecraftforge/forge/" + id + "/forge-" + id + "-installer.jar";
    publishers.file(base, kInstaller);
    publishers.file(base + ".sha1", sha1_body);
  }
  // The scratch file lies beside the server folder, so it never mixes with what the installer
  // leaves there.
  std::string sha1() { return sha1_of(home() / "sha1-scratch", kInstaller); }
  Result<std::optional<fs::path>> install(const std::string& core, const std::string& version,
                                          std::optional<std::string> build = std::nullopt,
                                          const std::string& operation = "") {
    return cores::install_server_core(app.events(), core, version, build, folder(), operation);
  }

  test::Publishers publishers;
  App app;
  test::EventLog events{app};
};

TEST_F(ForgeInstall, TheRecommendedPromotionIsInstalledAndTheInstallerRemoved) {
  test::JavaOnPath java(home() / "bin", test::fake_java_script(
      "21.0.5", "[ \"$1\" = -jar ] && [ \"$3\" = --installServer ] || exit 9\n"
                "printf '#!/usr/bin/env sh\\njava @user_jvm_args.txt @libraries/unix_args.txt \"$@\"\\n' > run.sh\n"
                "echo installed"));
  publishers.json("/net/minecraftforge/forge/promotions_slim.json",
                  R"({"promos": {"1.20.1-latest": "47.3.0", "1.20.1-recommended": "47.2.0"}})");
  // Only the recommended 47.2.0 is served, so picking the latest 47.3.0 would find no installer.
  // The digest body also names the file after the hash, and that tail must be tolerated.
  serve_forge("1.20.1-47.2.0", sha1() + "  forge-1.20.1-47.2.0-installer.jar\n");
  auto got = install("Forge", "1.20.1");
  ASSERT_TRUE(got) << got.error();
  EXPECT_FALSE(*got) << "an installer leaves no single file to run";
  EXPECT_TRUE(fs::exists(folder() / "run.sh"));
  EXPECT_FALSE(fs::exists(folder() / "forge-installer.jar"));
  EXPECT_EQ(events.count("server-download", "\"installing\""), 1u);
  EXPECT_EQ(events.count("server-download", "\"complete\""), 0u);
}

TEST_F(ForgeInstall, AFailedInstallerQuotesItsLastLinesAndKeepsItsLog) {
  std::string lines;
  for (int i = 1; i <= 20; ++i) lines += "echo line " + std::to_string(i) + "\n" + (i % 5 == 0 ? "echo '   '\n" : "");
  test::JavaOnPath java(home() / "bin", test::fake_java_script("21.0.5", lines + "echo oops >&2\nexit 1"));
  serve_forge("1.20.1-47.2.0", sha1());
  auto got = install("Forge", "1.20.1", "1.20.1-47.2.0");
  ASSERT_FALSE(got);
  const std::string start = "Forge 설치기가 끝내지 못했어요.\n\n쓴 Java: ";
  ASSERT_TRUE(got.error().starts_with(start)) << got.error();
  EXPECT_EQ(got.error(), start + "openjdk version \"21.0.5\" 2024-10-15\n\n"
                                 "line 16\nline 17\nline 18\nline 19\nline 20\noops\n\n전체 기록: " +
                             (folder() / "installer-log.txt").string());
  std::string log = test::read_file(folder() / "installer-log.txt");
  EXPECT_TRUE(log.starts_with("line 1\n")) << log;
  EXPECT_TRUE(log.ends_with("line 20\n   \noops\n")) << log;
  EXPECT_FALSE(fs::exists(folder() / "forge-installer.jar"));
}

TEST_F(ForgeInstall, NeoForgePrefersTheNewestReleaseOfItsVersion) {
  test::JavaOnPath java(home() / "bin", test::fake_java_script("21.0.5"));
  // Asking for 1.21.1 must give 21.1.79: 21.1.80 is newer but a beta, and 21.10.1 merely shares
  // the leading characters 21.1.
  publishers.json("/api/maven/versions/releases/net/neoforged/neoforge",
                  R"({"versions": ["21.0.5", "21.1.79", "21.1.80-beta", "21.10.1"]})");
  std::string base = "/releases/net/neoforged/neoforge/21.1.79/neoforge-21.1.79-installer.jar";
  publishers.file(base, kInstaller);
  publishers.file(base + ".sha1", sha1());
  ASSERT_TRUE(install("NeoForge", "1.21.1"));
  // 21.0.5 is in the list but belongs to Minecraft 1.21, so asking for it with 1.21.1 is refused
  // as if it didn't exist.
  EXPECT_EQ(install("NeoForge", "1.21.1", "21.0.5").error(), "NeoForge 빌드 21.0.5을(를) 찾을 수 없어요.");
  EXPECT_EQ(install("NeoForge", "1.19.2").error(), "NeoForge는 Minecraft 1.19.2용 설치 빌드를 제공하지 않아요.");
}

TEST_F(ForgeInstall, NeoForgeTakesOnlyBuildsOfTheAskedMinecraftVersion) {
  test::JavaOnPath java(home() / "bin", test::fake_java_script("21.0.5"));
  // The Maven list as the publisher gives it: oldest first, betas among them.
  publishers.json("/api/maven/versions/releases/net/neoforged/neoforge",
                  R"({"isSnapshot": false, "versions": ["20.4.237", "21.0.0-beta", "21.0.166", "21.0.167",
                      "21.1.1", "21.1.77", "21.1.80-beta", "21.4.0-beta", "21.4.10", "21.4.11-beta"]})");
  auto installer = [](const std::string& build) {
    return "/releases/net/neoforged/neoforge/" + build + "/neoforge-" + build + "-installer.jar";
  };
  // Only the builds that should win have files. Choosing a beta or an older build would fail at
  // the download.
  for (std::string build : {"21.0.167", "21.1.77", "21.4.10"}) {
    publishers.file(installer(build), kInstaller);
    publishers.file(installer(build) + ".sha1", sha1());
  }
  struct Case {
    std::string minecraft;
    std::optional<std::string> build;
    std::string fetched;  // the installer taken; empty: refused with `error`
    std::string error;
  } cases[] = {
      {"1.21", std::nullopt, "21.0.167", ""},
      {"1.21.1", std::nullopt, "21.1.77", ""},
      {"1.21.4", std::nullopt, "21.4.10", ""},
      {"1.21.2", std::nullopt, "", "NeoForge는 Minecraft 1.21.2용 설치 빌드를 제공하지 않아요."},
      {"1.21", "21.4.10", "", "NeoForge 빌드 21.4.10을(를) 찾을 수 없어요."},
      {"1.21.4", "21.4.10", "21.4.10", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minecraft + " " + c.build.value_or("-"));
    // All cases share one fake and its log keeps growing, so each case looks only at requests made
    // after this point.
    size_t asked_before = publishers.paths().size();
    auto got = install("NeoForge", c.minecraft, c.build);
    std::vector<std::string> installers;
    std::vector<std::string> asked = publishers.paths();
    // The digest requests end in .sha1, so this suffix picks out the installers alone.
    for (size_t i = asked_before; i < asked.size(); ++i)
      if (asked[i].ends_with("-installer.jar")) installers.push_back(asked[i]);
    if (c.fetched.empty()) {
      EXPECT_EQ(got.error(), c.error);
      // A refusal has to come before any installer is fetched.
      EXPECT_TRUE(installers.empty());
    } else {
      EXPECT_TRUE(got) << got.error();
      EXPECT_EQ(installers, std::vector<std::string>{installer(c.fetched)});
    }
  }
}

TEST_F(ForgeInstall, TheMavenDigestMustBeASha1) {
  test::JavaOnPath java(home() / "bin", test::fake_java_script("21.0.5"));
  // A digest one character short and an empty one are rejected for their form. Forty times the
  // letter a has the right form and fails only when compared with the downloaded bytes.
  struct Case {
    std::string body, error;
  } cases[] = {
      {sha1().substr(1), "공식 SHA-1 정보 형식이 형식이 맞지 않아요."},
      {"", "공식 SHA-1 정보 형식이 형식이 맞지 않아요."},
      {std::string(40, 'a'), "다운로드 파일의 SHA-1 검증에 실패했어요. 파일을 사용하지 않았어요."},
  };
  for (const Case& c : cases) {
    serve_forge("1.20.1-47.2.0", c.body);
    EXPECT_EQ(install("Forge", "1.20.1", "1.20.1-47.2.0").error(), c.error);
  }
  EXPECT_FALSE(fs::exists(folder() / "forge-installer.jar"));
}

TEST_F(ForgeInstall, ACancelEndsTheInstallerAndEverythingItStarted) {
  // The installer starts a child of its own and waits for it. The child's pid goes into the server
  // folder, which is the script's working directory.
  test::JavaOnPath java(home() / "bin", test::fake_java_script("21.0.5", "sleep 60 & echo $! > child.pid\nwait"));
  serve_forge("1.20.1-47.2.0", sha1());
  clear_download_cancel("op-forge");
  // The cancel waits for the event and then for the pid file. Sent earlier, it could arrive before
  // the child exists, and the test would prove nothing about it.
  std::jthread canceller([&] {
    events.wait("server-download", "\"installing\"");
    ASSERT_TRUE(test::eventually([&] { return fs::exists(folder() / "child.pid"); }, 15s));
    ASSERT_TRUE(cancel_create_download("op-forge"));
  });
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(install("Forge", "1.20.1", "1.20.1-47.2.0", "op-forge").error(), "다운로드를 취소했어요.");
  // The child sleeps for 60 seconds, so returning within 20 shows that the run was cut short and
  // not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  canceller.join();
  pid_t child = static_cast<pid_t>(std::stol(test::read_file(folder() / "child.pid")));
  // Signal 0 delivers nothing and only asks whether the pid exists. A killed process keeps its pid
  // until it is reaped, hence the polling.
  EXPECT_TRUE(test::eventually([&] { return ::kill(child, 0) != 0; }, 15s)) << "the installer's child is gone too";
  EXPECT_EQ(events.count("server-download", "\"cancelled\""), 1u);
}

// Adds nothing to the fixture; it only gives the tests of the full create path a suite name of
// their own.
class CreateFromInstaller : public ForgeInstall {};

TEST_F(CreateFromInstaller, AForgeServerStartsFromItsScript) {
  test::JavaOnPath java(home() / "bin", test::fake_java_script("21.0.5", "echo '#!/bin/sh' > run.sh"));
  serve_forge("1.20.1-47.2.0", sha1());
  CreateInstanceInput input;
  input.name = "Modded";
  input.core = "Forge";
  input.version = "1.20.1";
  // The blanks around the build are deliberate: the instance must store it trimmed, and the
  // trimmed id is the one the fake serves.
  input.coreBuild = " 1.20.1-47.2.0 ";
  input.eulaAccepted = true;
  auto made = create_instance(app, input);
  ASSERT_TRUE(made) << made.error();
  // The installer leaves run.sh and no single server jar, so the instance is launched by script
  // and `serverJar` stays empty.
  EXPECT_EQ(made->instance.launchMode, "script");
  EXPECT_FALSE(made->instance.serverJar);
  EXPECT_EQ(made->instance.coreBuild, "1.20.1-47.2.0");
  EXPECT_TRUE(fs::exists(fs::path(made->instance.path) / "run.sh"));
}

}  // namespace
}  // namespace ov
