// The pre-start check of a local server: its findings and their order.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "servers/precheck.hpp"
#include "servers/server_fixtures.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// A listener on a free port, held for the test.
struct Listener {
  int fd = -1;
  uint16_t port = 0;
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero here, which makes bind take a free one chosen by the system.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Listening on all addresses makes the port count as taken whichever local address is tried.
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 1);
    // The chosen port is known only after bind, so it is read back from the socket and turned from
    // network to host byte order.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  // Closing the socket frees the port, so it counts as busy just as long as the object lives.
  ~Listener() { ::close(fd); }
};

class Precheck : public test::ServerFolderTest {
 protected:
  void add(ServerInstance s) { ASSERT_TRUE(test::add_instances({s})); }
};

TEST_F(Precheck, FindingsComeInTheirOrder) {
  // Declared at the top so that it still holds the port when the check runs.
  Listener busy;
  test::write_file(folder / "eula.txt", "eula=false\n");
  test::write_file(folder / "server.properties", "server-port=" + std::to_string(busy.port) + "\n");
  fs::path old_java = test::write_fake_java(home() / "jdk17", "17.0.9");
  ServerInstance s;
  s.id = "a";
  s.path = folder.string();
  s.core = "Paper";
  s.version = "1.20.5";
  s.javaPath = old_java.string();
  s.serverJar = "server.jar";  // missing
  // Kept small so that no memory finding joins the four expected.
  s.maxMemoryMib = 1024;
  add(s);

  auto findings = precheck_instance(app, "a");
  ASSERT_TRUE(findings) << findings.error();
  std::vector<std::string> titles;
  for (const Finding& f : *findings) titles.push_back(f.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"서버 파일이 없어요", "Minecraft EULA에 동의하지 않았어요",
                                              std::to_string(busy.port) + " 포트를 이미 다른 프로그램이 쓰고 있어요",
                                              "Java 17로는 이 서버를 켤 수 없어요"}));
  for (const Finding& f : *findings) EXPECT_EQ(f.level, "막힘");
  // The Java finding comes last, so back() picks it.
  EXPECT_EQ(findings->back().fix,
            "이 마인크래프트 버전은 Java 21 이상이 필요합니다. 설정의 Java 칸에서 \"Java 설치\"를 눌러주세요.");
}

TEST_F(Precheck, AHealthyServerHasNoFindings) {
  // Capitals are accepted for both the key and the value.
  test::write_file(folder / "eula.txt", "EULA=TRUE\n");
  test::write_file(folder / "server.jar", "jar");
  // Port 0 brings no busy-port finding, so the result does not depend on what else listens on the
  // machine.
  test::write_file(folder / "server.properties", "server-port=0\n");
  ServerInstance s;
  s.id = "a";
  s.path = folder.string();
  s.core = "Paper";
  s.version = "1.20.4";
  s.javaPath = test::write_fake_java(home() / "jdk21", "21.0.2").string();
  s.serverJar = "server.jar";
  s.maxMemoryMib = 512;
  add(s);
  auto findings = precheck_instance(app, "a");
  ASSERT_TRUE(findings) << findings.error();
  // The message is evaluated only when the assertion fails, that is when the list has an entry, so
  // front() is not called on an empty one.
  EXPECT_TRUE(findings->empty()) << findings->front().title;
}

TEST_F(Precheck, LocalStartChecksOnTheirOwn) {
  // Filling in the facts by hand tests the rules without a stored server and without depending on
  // the memory of the machine running the test.
  LocalStartFacts facts;
  facts.folder = folder.string();
  facts.pumpkin_missing = true;
  facts.port = 0;
  // 15000 MiB is about 14.6 GiB and is shown as 14GB, rounded down; 16384 MiB is exactly 16GB.
  facts.memory_mib = 15000;
  facts.machine_mib = 16384;
  auto findings = check_local_start(facts);
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].title, "Pumpkin 실행 파일이 없어요");
  EXPECT_EQ(findings[1].level, "주의");
  EXPECT_EQ(findings[1].fix,
            "이 컴퓨터의 램은 16GB인데 서버에 14GB를 주기로 되어 있습니다. 운영체제가 쓸 몫이 모자라면 서버가 켜지다 "
            "말고 꺼집니다. 설정에서 조금 줄여주세요.");
  // A machine size of 0 means it is not known, so the memory finding disappears although 15000 MiB
  // is still asked for.
  facts.machine_mib = 0;
  facts.pumpkin_missing = false;
  EXPECT_TRUE(check_local_start(facts).empty());
}

TEST_F(Precheck, PanelServersAreNotCheckedAndUnknownIdsFail) {
  ServerInstance s;
  s.id = "p";
  // This path is no folder on disk, so any local file check would have produced findings; the
  // empty result shows that none ran.
  s.path = "panel:x";
  s.panelHost = "panel-1";
  add(s);
  EXPECT_TRUE(precheck_instance(app, "p")->empty());
  EXPECT_EQ(precheck_instance(app, "nobody").error(), "서버를 찾을 수 없어요.");
}

}  // namespace
}  // namespace ov
