// The self-updater against packages signed by Debian's minisign and a
// loopback HTTPS release host.
#include "app/updater.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "core/base64.hpp"
#include "support/https_fake.hpp"
#include "support/program.hpp"
#include "support/temp_home.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;

class Updater : public test::TempHomeTest {
 protected:
  fs::path dir() const { return home(); }

  // A key pair made by minisign itself, without a password.
  std::string make_key(const std::string& name) {
    const fs::path pub = dir() / (name + ".pub"), sec = dir() / (name + ".key");
    std::string line = "minisign -G -W -p '" + pub.string() + "' -s '" + sec.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0);
    return test::read_file(pub);
  }

  std::string sign(const std::string& key, const fs::path& file, const std::string& flags = "") {
    const fs::path sig = dir() / (file.filename().string() + ".minisig");
    std::string line = "minisign -S " + flags + " -s '" + (dir() / (key + ".key")).string() + "' -m '" + file.string() +
                       "' -x '" + sig.string() + "' -t 'ostrivelkane 0.8.4' >/dev/null 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0);
    return test::read_file(sig);
  }

  fs::path package(const std::string& bytes) {
    const fs::path file = dir() / "ostrivelkane-0.8.4";
    test::write_file(file, bytes);
    return file;
  }

  void SetUp() override {
    TempHomeTest::SetUp();
    if (!fs::exists("/usr/bin/minisign")) GTEST_SKIP() << "needs minisign (tools/debian-packages.txt)";
  }
};

TEST_F(Updater, OnlyTheUnchangedPackageUnderTheRightKeyInThePrehashedFormPasses) {
  const std::string pub = make_key("release");
  make_key("other");
  const std::string bytes = "#!/bin/sh\necho new\n";
  const fs::path file = package(bytes);
  const std::string signature = sign("release", file);
  const std::string legacy = sign("release", file, "-l");
  const std::string foreign = sign("other", file);
  std::string comment_changed = signature;
  comment_changed.replace(comment_changed.find("ostrivelkane 0.8.4"), 18, "ostrivelkane 9.9.9");

  // the configured form: the key file in base64
  auto key = updater::read_public_key(base64_encode(pub));
  ASSERT_TRUE(key) << key.error();
  struct Case {
    const char* what;
    std::string package, signature;
    bool passes;
  } cases[] = {
      {"signed", bytes, signature, true},
      {"signature in base64, as manifests carry it", bytes, base64_encode(signature), true},
      {"one byte changed", "#!/bin/sh\necho mew\n", signature, false},
      {"legacy form", bytes, legacy, false},
      {"another key", bytes, foreign, false},
      {"trusted comment changed", bytes, comment_changed, false},
      {"not a signature", bytes, "hello", false},
  };
  for (const auto& c : cases) {
    auto verified = updater::verify_package(*key, c.package, c.signature);
    EXPECT_EQ(verified.has_value(), c.passes) << c.what;
    if (!c.passes && !verified) EXPECT_EQ(verified.error(), "업데이트 서명이 맞지 않아요. 아무것도 바꾸지 않았어요.") << c.what;
  }
  EXPECT_TRUE(updater::read_public_key(pub)) << "the key file as it is";
  EXPECT_FALSE(updater::read_public_key("not a key"));
}

TEST_F(Updater, TheManifestOffersOnlyANewerVersionForThisPlatform) {
  const std::string manifest = R"({"version":"0.8.4","notes":"fixes","pub_date":"2026-12-18T00:00:00Z",
    "platforms":{"linux-x86_64":{"url":"https://releases.elsewhere.example/o-0.8.4","signature":"c2ln"}}})";
  auto newer = updater::read_manifest(manifest, "0.8.3");
  ASSERT_TRUE(newer && *newer);
  EXPECT_EQ((*newer)->version, "0.8.4");
  EXPECT_EQ((*newer)->body, "fixes");
  EXPECT_EQ((*newer)->url, "https://releases.elsewhere.example/o-0.8.4");
  EXPECT_EQ((*newer)->currentVersion, "0.8.3");
  auto same = updater::read_manifest(manifest, "0.8.4");
  ASSERT_TRUE(same);
  EXPECT_FALSE(*same);
  EXPECT_EQ(updater::read_manifest(manifest, "0.8.3", "windows-x86_64").error(), "이 컴퓨터에 맞는 업데이트가 없어요.");
  EXPECT_FALSE(updater::read_manifest(R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"http://x/p","signature":"s"}}})", "0.8.3"));
  EXPECT_FALSE(updater::read_manifest("<html>", "0.8.3"));

  struct Order {
    const char *a, *b;
    bool newer;
  } orders[] = {{"0.8.4", "0.8.3", true}, {"0.10.0", "0.9.9", true}, {"v1.0", "0.9.9", true},
                {"0.8.3", "0.8.3", false}, {"0.8.3", "0.8.4", false}, {"0.8.3-beta", "0.8.3", false}};
  for (const auto& o : orders) EXPECT_EQ(updater::is_newer(o.a, o.b), o.newer) << o.a << " " << o.b;
}

TEST_F(Updater, InstallReplacesTheTargetOnlyAfterTheSignatureHolds) {
  const std::string pub = make_key("release");
  const std::string good = "#!/bin/sh\necho 0.8.4\n";
  const std::string signature = sign("release", package(good));
  test::HttpsFake fake;
  fake.route("/good", [&](test::Exchange& e) { e.respond(200, good); });
  fake.route("/tampered", [&](test::Exchange& e) { e.respond(200, "#!/bin/sh\necho evil\n"); });
  fake.route_client();
  const updater::Config config{"https://releases.elsewhere.example/latest.json", base64_encode(pub)};

  const fs::path target = dir() / "bin" / "ostrivelkane";
  test::write_file(target, "old program");
  ::chmod(target.c_str(), 0755);
  updater::Update update{"0.8.4", "", "0.8.3", "", "https://releases.elsewhere.example/tampered", signature};
  std::vector<uint64_t> seen;
  auto refused = updater::install(config, update, target, [&](uint64_t received, uint64_t) { seen.push_back(received); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "업데이트 서명이 맞지 않아요. 아무것도 바꾸지 않았어요.");
  EXPECT_EQ(test::read_file(target), "old program");
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator{}), 1) << "nothing left beside it";

  update.url = "https://releases.elsewhere.example/good";
  seen.clear();
  ASSERT_TRUE(updater::install(config, update, target, [&](uint64_t received, uint64_t) { seen.push_back(received); }));
  EXPECT_EQ(test::read_file(target), good);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), good.size());
}

// The window's relaunch: the file now installed at the program's place runs
// in this process, with the arguments it was started with.
TEST_F(Updater, TheRelaunchRunsTheInstalledFileInPlaceOfTheRunningProgram) {
  const fs::path target = dir() / "bin" / "ostrivelkane";
  test::write_file(target, "#!/bin/sh\necho \"relaunched $$ $*\"\n");
  ::chmod(target.c_str(), 0755);
  const fs::path input = dir() / "input";
  test::write_file(input, R"({"cmd": "updater_relaunch", "args": {}})" "\n");
  const std::string line = "echo \"started $$\"; exec '" OV_BINARY_DIR "/ostrivelkane-call' --kept-argument < '" +
                           input.string() + "'";
  auto done = test::run_program({"/bin/sh", "-c", line}, std::chrono::seconds(60),
                                {{"OSTRIVELKANE_CALL_UPDATE_TARGET", target.string()}});
  ASSERT_TRUE(done.status.success()) << done.out << done.err;
  const auto pid = done.out.substr(0, done.out.find('\n')).substr(std::string("started ").size());
  // the tool keeps its own output apart: what the program prints goes to standard error
  EXPECT_EQ(done.out, "started " + pid + "\n");
  EXPECT_NE(done.err.find("relaunched " + pid + " --kept-argument\n"), std::string::npos) << done.err;

  // a file that cannot run leaves the program as it was, with the reason
  ::chmod(target.c_str(), 0644);
  done = test::run_program({"/bin/sh", "-c", line}, std::chrono::seconds(60),
                           {{"OSTRIVELKANE_CALL_UPDATE_TARGET", target.string()}});
  EXPECT_NE(done.out.find(R"({"err":"Permission denied"})"), std::string::npos) << done.out << done.err;
}

}  // namespace
}  // namespace ov
