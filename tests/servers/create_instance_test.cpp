// Creating a server whose core is downloaded into a new folder.
#include <gtest/gtest.h>

#include "core/downloads.hpp"
#include "core/paths.hpp"
#include "cores/publisher_fakes.hpp"
#include "power/local_servers.hpp"
#include "servers/create.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;
using test::Json;

// Runs create_instance from the request to the stored record against fake publishers, under a
// temporary home. The fixture supplies an acceptable Paper request; a test changes the fields it
// is about, registers the replies it needs before the call, and then looks at the returned
// instance, the events, the folders or the stored list. Refused requests must leave neither a
// folder nor a record behind.
class CreateInstance : public test::TempHomeTest {
 protected:
  CreateInstanceInput input(const std::string& core = "Paper", const std::string& version = "1.21.4") {
    CreateInstanceInput in;
    in.name = " Paper Test ";
    in.core = core;
    in.version = version;
    in.eulaAccepted = true;
    // minMemoryMib is left unset, and the first test finds it equal to this maximum.
    in.maxMemoryMib = 2048;
    return in;
  }
  std::vector<std::string> folders() {
    std::vector<std::string> names;
    auto root = servers_root();
    // The iterator throws if the root does not exist and gives no fixed order, so sort the names
    // before comparing more than emptiness.
    for (const auto& entry : fs::directory_iterator(*root)) names.push_back(entry.path().filename().string());
    return names;
  }
  std::vector<std::string> stages() { return test::stages_of(events, "server-download"); }

  test::Publishers publishers;
  App app;
  // Must stay below app: members are built in declaration order and destroyed in reverse, so the
  // log always has a live App.
  test::EventLog events{app};
};

TEST_F(CreateInstance, APaperServerIsDownloadedAndRegistered) {
  std::string jar = test::paperclip_jar("1.21.4");
  publishers.paper("1.21.4", jar);
  auto made = create_instance(app, input());
  ASSERT_TRUE(made) << made.error();
  const ServerInstance& s = made->instance;
  EXPECT_EQ(stages(), (std::vector<std::string>{"resolving", "downloading", "complete"}));
  EXPECT_EQ(s.name, "Paper Test");
  EXPECT_EQ(fs::path(s.path).filename(), "paper_test");
  EXPECT_EQ(s.launchMode, "jar");
  EXPECT_EQ(*s.serverJar, (fs::path(s.path) / "server.jar").string());
  EXPECT_EQ(test::read_file(*s.serverJar), jar);
  EXPECT_EQ(test::read_file(fs::path(s.path) / "eula.txt"), "eula=true\n");
  EXPECT_EQ(s.port, 25565);
  EXPECT_EQ(s.maxMemoryMib, 2048u);
  EXPECT_EQ(s.minMemoryMib, 2048u);
  EXPECT_EQ(s.javaPath, "java");
  // The stored record must equal the returned one in full, not just share its id.
  EXPECT_EQ(test::stored_instances_of(s.id), s);

  // The same request again is no error: the taken folder name gets the suffix _2 and the first
  // server stays untouched.
  auto again = create_instance(app, input());
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(fs::path(again->instance.path).filename(), "paper_test_2");
}

TEST_F(CreateInstance, ARefusedOrFailedDownloadLeavesNoFolder) {
  // The publisher announces the hash of other content, so the failure comes only at the digest
  // check, after the transfer, when there is something to clean up.
  publishers.paper("1.21.4", test::paperclip_jar("1.21.4"), test::sha256_of("not this jar"));
  EXPECT_EQ(create_instance(app, input()).error(),
            "다운로드 파일의 SHA-256 검증에 실패했어요. 파일을 사용하지 않았어요.");
  EXPECT_EQ(create_instance(app, input("BungeeCord")).error(), "알 수 없는 서버 코어예요.");
  EXPECT_TRUE(folders().empty());
  EXPECT_TRUE(load_instances()->empty());
}

TEST_F(CreateInstance, WithoutTheEulaNothingIsWritten) {
  CreateInstanceInput in = input();
  in.eulaAccepted = false;
  EXPECT_EQ(create_instance(app, in).error(), "서버를 생성하려면 Minecraft EULA 동의가 필요해요.");
  // No publisher was asked, so the refusal comes before any network access.
  EXPECT_TRUE(publishers.paths().empty());
  EXPECT_FALSE(fs::exists(*default_servers_root() / "paper_test"));
}

TEST_F(CreateInstance, MemoryIsClampedAndAProxyGetsItsPort) {
  std::string jar = test::zip_of({{"META-INF/MANIFEST.MF", "Main-Class: com.velocitypowered.proxy.Velocity\r\n"}});
  // The request names no version, so it has to come from this list, whose only entry is 3.4.0; the
  // builds path and the jar's hash below must agree with it.
  publishers.json("/v3/projects/velocity", R"({"versions": {"3.0.0": ["3.4.0"]}})");
  publishers.json("/v3/projects/velocity/versions/3.4.0/builds",
                  Json::array({test::paper_build(1, "STABLE", "https://fill-data.papermc.io/v1/objects/v.jar",
                                                 test::sha256_of(jar))})
                      .dump());
  publishers.file("/v1/objects/v.jar", jar);
  struct Case {
    uint32_t max, min, want_max, want_min;
  } cases[] = {{100, 0, 512, 512}, {100000, 128, 65536, 256}, {4096, 9000, 4096, 4096}};
  // The maximum is held within 512 to 65536, then the minimum between 256 and that maximum: 128
  // becomes 256, and 9000 becomes 4096. A minimum of 0 means the same as the maximum, hence 512
  // and not 256 in the first row.
  for (const Case& c : cases) {
    CreateInstanceInput in = input("Velocity", "");
    in.name = "  ";
    in.maxMemoryMib = c.max;
    in.minMemoryMib = c.min;
    auto made = create_instance(app, in);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->instance.maxMemoryMib, c.want_max);
    EXPECT_EQ(made->instance.minMemoryMib, c.want_min);
    EXPECT_EQ(made->instance.port, 25577);
    // A blank name is replaced by a generated one with this prefix.
    EXPECT_TRUE(made->instance.name.starts_with("서버 "));
  }
}

TEST_F(CreateInstance, AnOldCancelMarkDoesNotStopANewCreation) {
  publishers.paper("1.21.4", test::paperclip_jar("1.21.4"));
  // The mark is set before any creation uses the id, so create_instance must discard it on
  // starting or this run would stop at once.
  ASSERT_TRUE(cancel_create_download("op-7"));
  CreateInstanceInput in = input();
  in.operationId = "op-7";
  // A blank build counts as no choice and is stored as an empty string.
  in.coreBuild = "  ";
  auto made = create_instance(app, in);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->instance.coreBuild, "");
}

}  // namespace
}  // namespace ov
