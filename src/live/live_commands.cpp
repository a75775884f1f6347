// The rows of live data, monitoring and server settings in the command table.
#include "commands/define.hpp"
#include "live/live_reads.hpp"
#include "live/monitoring.hpp"
#include "live/resource_snapshot.hpp"
#include "live/server_properties.hpp"

namespace ov {

// Each row ties a command name to the handler given as template argument. The names in braces are
// the arguments a caller supplies; a handler's App parameter is not listed.
void register_live_commands(Registry& r) {
  using namespace live;
  // Async, because for a server that is not local the handler reads the file from a remote host or
  // panel. read_live below is Async and does the same.
  define<&server_commands>(r, {32, "server_commands", CommandKind::Async, {"id"},
      "이 서버가 아는 명령어를 콘솔 자동 완성에 쓰도록 알려 줘요. 애드온이 서버가 켜질 때 한 번 적어 둔 것을 "
      "읽기만 해요. 애드온이 없거나 한 번도 켜지 않은 서버는 빈 목록이고, 그때 화면은 앱에 든 목록을 써요.",
      true, WebList::Read});
  define<&read_server_properties>(r, {75, "read_server_properties", CommandKind::Async, {"id"}, "", true,
      WebList::Read});
  // The one row here that changes something, and the only one with WebList::Server and a trailing
  // "id" instead of WebList::Read.
  define<&save_server_properties>(r, {76, "save_server_properties", CommandKind::Async, {"id", "properties"}, "",
      true, WebList::Server, "id"});
  define<&get_resource_snapshot>(r, {99, "get_resource_snapshot", CommandKind::Async, {"id"}, "", true,
      WebList::Read});
  define<&system_memory_mib>(r, {100, "system_memory_mib", CommandKind::Sync, {},
      "이 컴퓨터의 전체 메모리(MiB). 개요의 메모리 칸이 서버의 메모리를 이것과 견주어 보여 줘요(예: 이 컴퓨터 "
      "32GB 가운데 4GB).",
      true, WebList::Read});
  define<&get_tps_snapshot>(r, {101, "get_tps_snapshot", CommandKind::Sync, {"id"},
      "이미 읽어 둔 마지막 TPS 값이에요. 앱이 스스로 콘솔에 명령을 넣으면 안 되니 여기서 `tps` 명령을 보내지 "
      "않아요. TPS는 이벤트 애드온이 알려 주고, 애드온이 없으면 누군가 콘솔에 `tps`를 쳤을 때 읽은 값만 남아요.",
      true, WebList::Read});
  // Sync fits here and for perf_history: both look only at this computer's disk and return an
  // empty list for other servers.
  define<&list_event_days>(r, {108, "list_event_days", CommandKind::Sync, {"id"},
      "성능 기록이 있는 날짜, 최근 것부터. 모니터의 지난 그래프에 써요.", true, WebList::Read});
  define<&perf_history>(r, {109, "perf_history", CommandKind::Sync, {"id", "day"},
      "하루치 성능 기록. 모니터의 지난 그래프에 써요. 지금만 알려 주고 서버와 함께 멈추는 `live.json`과 달리, "
      "플러그인이 1분마다 이벤트 기록에 덧붙인 것이라 앱이 꺼져 있던 때의 렉도 나중에 살펴볼 수 있어요. "
      "날짜를 비우면 가장 최근 날짜예요.",
      true, WebList::Read});
  define<&read_live>(r, {110, "read_live", CommandKind::Async, {"id"}, "", true, WebList::Read});
  // Copies samples already held in memory and takes no new measurement.
  define<&get_resource_history>(r, {132, "get_resource_history", CommandKind::Sync, {"id"}, "", true,
      WebList::Read});
}

}  // namespace ov
