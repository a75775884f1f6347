// The rows of the console, log, Java process, RCON and ping commands.
#include "commands/define.hpp"
#include "console/console_input.hpp"
#include "console/console_log.hpp"
#include "console/java_processes.hpp"
#include "console/log_entries.hpp"
#include "console/rcon_and_ping.hpp"

namespace ov {

void register_console_commands(Registry& r) {
  using namespace console;
  define<&list_java_processes>(r, {13, "list_java_processes", CommandKind::Sync, {},
      "실행 중인 Java 프로세스를 모아 줍니다. 앱을 업데이트하면 서버는 그대로 돌고 앱만 다시 켜질 수 있어서, "
      "그렇게 남은 프로세스를 찾아 끝낼 수 있도록 있는 명령이에요.",
      true, WebList::Read, "", "belongsTo"});
  define<&kill_java_process>(r, {14, "kill_java_process", CommandKind::Sync, {"pid", "startTime"},
      "목록의 한 줄이 가리키는 프로세스를 곧바로 끝내요. 남은 서버를 정리할 때 써요. 그 줄의 pid와 startTime을 "
      "함께 보내야 해요: 그 프로세스가 그새 끝나 번호를 다른 프로그램이 받았으면 아무것도 끝내지 않아요.",
      true, WebList::Admin});
  define<&send_console_command>(r, {71, "send_console_command", CommandKind::Async, {"id", "command"}, "", true,
      WebList::Server, "id"});
  define<&get_console_logs>(r, {72, "get_console_logs", CommandKind::Sync, {"id"}, "", true, WebList::Read});
  define<&list_log_entries>(r, {73, "list_log_entries", CommandKind::Async, {"id", "query", "level", "file_name"},
      "로그 파일 하나의 줄을 종류와 검색어로 걸러 돌려줘요. 파일 이름을 받으니 latest.log뿐 아니라 목록에 있는 "
      "어느 로그든 읽을 수 있고, 압축된 지난 로그(.gz)도 읽어요. 실행 중인 서버에서 지금 들어오는 줄은 파일이 "
      "latest.log일 때만 덧붙여요: 지금 로그에 속한 줄이니까요.",
      true, WebList::Read});
  define<&get_server_ping>(r, {112, "get_server_ping", CommandKind::Sync, {"id"}, "", true, WebList::Read});
  define<&send_rcon_command>(r, {133, "send_rcon_command", CommandKind::Sync, {"id", "command"},
      "RCON으로 명령을 보내고 서버의 답을 그대로 전해요. 앱이 직접 켜지 않은 서버에도 돼요.", true,
      WebList::Server, "id"});
  define<&get_rcon_status>(r, {134, "get_rcon_status", CommandKind::Sync, {"id"}, "", true, WebList::Read});
}

}  // namespace ov
