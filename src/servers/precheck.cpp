/*
 * Gathers the facts about a server on this computer and turns them into findings for the user.
 * precheck_instance locates the server, answers panel and SSH servers on separate paths, and fills
 * a LocalStartFacts for a local one. check_local_start then judges those facts, looking at the
 * disk and the port itself. A fact left empty or 0 switches its check off, so what could not be
 * learned yields no finding.
 */
#include "servers/precheck.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "base/text.hpp"
#include "core/java_probe.hpp"
#include "core/whole_file.hpp"
#include "core/workers.hpp"
#include "java/java_runtimes.hpp"
#include "java/java_select.hpp"
#include "servers/instance_store.hpp"
#include "servers/launch_target.hpp"
#include "servers/port.hpp"
#include "ssh/start_checks.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

bool precheck_is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// An eula.txt that is there but does not accept the EULA.
bool eula_refused(const fs::path& folder) {
  fs::path file = folder / "eula.txt";
  std::error_code ec;
  // A missing eula.txt is no refusal, so a server that has never run gets no finding here.
  if (!fs::exists(file, ec) || fs::is_directory(file, ec)) return false;
  // A file that cannot be read counts as empty, and so as not accepted.
  std::string content = read_whole_file(file).value_or("");
  // Only ASCII letters are lowered, which is enough for "EULA=TRUE" to match.
  for (char& c : content)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return content.find("eula=true") == std::string::npos;
}

bool blank(std::string_view text) { return trim(text).empty(); }

}  // namespace

bool port_is_free(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Without a socket nothing can be tested, and the port counts as free rather than raising a
  // false finding.
  if (fd < 0) return true;
  int on = 1;
  // as a server does: a port held only by connections in TIME_WAIT is free
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  // Listening is tried as well, because with SO_REUSEADDR a successful bind alone does not prove
  // that a listener can be opened.
  bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
  ::close(fd);
  return bound;
}

uint64_t machine_memory_mib() {
  long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return 0;
  // Widened before multiplying so that the byte count fits even where long has 32 bits: 4194304
  // pages of 4096 bytes give 16384 MiB.
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) / (1024 * 1024);
}

std::vector<Finding> check_local_start(const LocalStartFacts& facts) {
  std::vector<Finding> findings;
  if (facts.pumpkin_missing)
    findings.push_back(Finding::block(
        "Pumpkin 실행 파일이 없어요",
        "서버 폴더에 pumpkin이 없습니다. 서버를 다시 생성하거나 업그레이드 칸에서 배포 버전을 다시 받아주세요."));
  if (facts.jar && !precheck_is_file(*facts.jar))
    findings.push_back(Finding::block(
        "서버 파일이 없어요",
        "서버 폴더에 실행할 .jar 파일이 없습니다. 서버를 다시 만들거나, 받아 둔 jar를 폴더에 넣고 설정에서 골라주세요."));
  if (eula_refused(facts.folder))
    findings.push_back(Finding::block("Minecraft EULA에 동의하지 않았어요",
                                        "서버를 처음 켜면 앱이 자동으로 동의를 적습니다. 그래도 이 말이 나오면 서버 "
                                        "폴더의 eula.txt를 열어 eula=false를 eula=true로 바꿔주세요."));
  if (!port_is_free(facts.port))
    findings.push_back(Finding::block(std::to_string(facts.port) + " 포트를 이미 다른 프로그램이 쓰고 있어요",
                                        "이 서버가 이미 켜져 있거나, 다른 서버가 같은 포트를 쓰고 있습니다. 사이드바에서 "
                                        "켜져 있는 서버를 먼저 정지하거나, 서버 설정에서 포트를 다른 번호로 바꿔주세요."));
  if (facts.java_found && *facts.java_found < facts.java_needed)
    findings.push_back(Finding::block(
        "Java " + std::to_string(*facts.java_found) + "로는 이 서버를 켤 수 없어요",
        "이 마인크래프트 버전은 Java " + std::to_string(facts.java_needed) +
            " 이상이 필요합니다. 설정의 Java 칸에서 \"Java 설치\"를 눌러주세요."));
  // 2048 MiB are set aside for the system. With 8192 MiB in the machine 6144 are spare, so a
  // server given 6144 passes and one given 7168 gets the warning. A machine of 2048 MiB or less
  // has nothing to spare; the comparison also keeps the unsigned subtraction from wrapping.
  uint64_t spare = facts.machine_mib > 2048 ? facts.machine_mib - 2048 : 0;
  if (facts.machine_mib != 0 && facts.memory_mib != 0 && spare < facts.memory_mib)
    findings.push_back(Finding::warn(
        "메모리를 너무 크게 잡았어요",
        "이 컴퓨터의 램은 " + std::to_string(facts.machine_mib / 1024) + "GB인데 서버에 " +
            std::to_string(facts.memory_mib / 1024) +
            "GB를 주기로 되어 있습니다. 운영체제가 쓸 몫이 모자라면 서버가 켜지다 말고 꺼집니다. 설정에서 조금 줄여주세요."));
  return findings;
}

Result<std::vector<Finding>> precheck_instance(App& app, std::string id) {
  auto at = locate_instance(id);
  if (!at) return fail(at.error());
  // Panel servers are answered with an empty list before the record is looked at, so for them even
  // a missing record is no error.
  if (at->panel) return std::vector<Finding>{};
  if (!at->server) return fail(std::string(kInstanceNotFound));
  if (at->ssh) return precheck_over_ssh(*at->server);
  const ServerInstance& server = *at->server;

  bool pumpkin = server.core == "Pumpkin";
  fs::path folder = server.path;
  LocalStartFacts facts;
  facts.folder = server.path;
  // The jar is checked only when it is what the start would use: not for Pumpkin, not with a start
  // script, and not when resolve_launch_target finds another target. Otherwise facts.jar stays
  // empty and no missing jar is reported.
  if (server.serverJar && !pumpkin && server.launchMode != "script" && blank(server.startScript) &&
      !resolve_launch_target(server))
    facts.jar = path_text(folder / *server.serverJar);
  facts.port = read_server_port(server);
  facts.java_needed = required_java_major(server.core, server.version);
  if (!pumpkin) {
    auto java =
        run_on_network_worker([&] { return select_server_java_found(app.events(), server.javaPath, server.core, server.version); });
    // The probe is needed only when the selection named a program without its major version. When
    // no Java was selected, java_found stays empty and the version check is skipped.
    if (java) facts.java_found = java->major ? java->major : probe_java_version(java->program);
  }
  facts.machine_mib = machine_memory_mib();
  // Pumpkin gets 0, which skips the memory check, just as its Java lookup is skipped above.
  facts.memory_mib = pumpkin ? 0 : server.maxMemoryMib;
  if (pumpkin) facts.pumpkin_missing = !precheck_is_file(server.serverJar ? folder / *server.serverJar : folder / kPumpkinExecutable);
  return run_on_network_worker([&] { return check_local_start(facts); });
}

}  // namespace ov
