// The rows of the power commands.
#include "commands/define.hpp"
#include "power/power_actions.hpp"
#include "power/start_with_app.hpp"

namespace ov {

// Each row ties a function, given as a template argument, to its command name and argument names.
// Only `id` is named, although start_instance and restart_instance also take a Road, so a new
// parameter of that kind does not belong in the list.
void register_power_commands(Registry& r) {
  define<&start_instance>(r, {64, "start_instance", CommandKind::Async, {"id"}, "", true, WebList::Server, "id"});
  define<&restart_instance>(r, {65, "restart_instance", CommandKind::Async, {"id"},
      "서버를 안전하게 멈췄다가 다시 켜요: stop을 보내고 프로세스가 정말 끝날 때까지 기다린 뒤에야 켜요. 곧바로 "
      "켜면 포트가 아직 잡혀 있어서 실패하니까요. SSH 서버에도 돼요: 이 컴퓨터의 프로세스 표만 보면 언제나 꺼져 "
      "있다고 나올 서버예요.",
      true, WebList::Server, "id"});
  define<&stop_instance>(r, {66, "stop_instance", CommandKind::Async, {"id"},
      "서버를 멈춰요. 다 켜지기 전에 누르면 stop을 곧바로 보내지 않고 다 켜진 뒤에 보내요. 결과가 같으니 화면은 "
      "어느 쪽이든 멈추는 중으로 보여 줘요.",
      true, WebList::Server, "id"});
  define<&force_stop_instance>(r, {67, "force_stop_instance", CommandKind::Async, {"id"},
      "서버 프로세스를 곧바로 끊어요. stop 명령이 듣지 않을 때만 쓰세요: 월드를 저장하지 않아서 마지막 작업을 "
      "잃을 수 있어요. SSH 서버에도 돼요: 세션을 닫고 Java 프로세스를 번호로 끊어요. 다시 시작이 시간을 넘기면 "
      "이 명령을 알려 줘요.",
      true, WebList::Server, "id"});
  // Takes no argument names because it acts on the whole process table, and leaves out the web
  // list and id field that the four rows above carry.
  define<&stop_servers_for_update>(r, {68, "stop_servers_for_update", CommandKind::Sync, {},
      "앱이 켠 서버를 모두 멈추고 다 꺼질 때까지 기다려요. 정한 시간(25초) 안에 꺼지지 않은 서버는 프로세스 "
      "트리째 끊어서 주인 없는 서버가 남지 않게 해요. 업데이트 바로 전에 불러요: 업데이트 뒤 다시 켜지는 앱은 "
      "평소 종료를 거치지 않는데, 같은 일은 원래 거기서 해요. 그래서 화면은 기다리는 규칙을 따로 갖지 않아요."});
}

}  // namespace ov
