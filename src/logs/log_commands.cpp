// The rows of the log, crash report and lag commands.
#include "commands/define.hpp"
#include "logs/crash_reports.hpp"
#include "logs/lag.hpp"
#include "logs/log_files.hpp"
#include "logs/log_sharing.hpp"
#include "logs/timeline.hpp"

namespace ov {

// Binds each handler to a registry record with its number, name, argument names and web access
// class, which makes it callable as a command.
void register_log_commands(Registry& r) {
  using namespace logs;
  // The names in braces stand for the handler's parameters after App, in the same order, so a
  // change to the signature needs a change here.
  define<&lag::diagnose_lag>(r, {111, "diagnose_lag", CommandKind::Async, {"id"},
      "서버가 왜 무거운지 짚어 줘요(렉 진단). 판단은 렉 진단이 하고, 이 명령은 그 재료를 모아요: 애드온의 지금 "
      "상태, 메모리 설정, 이 컴퓨터의 RAM, 서버 프로세스의 CPU, server.properties의 시야·시뮬레이션 거리, 오늘의 "
      "성능 기록. 모두 이미 손에 있는 것이라 서버에 새로 묻는 것은 없어요.",
      true, WebList::Read});
  define<&list_crash_reports>(r, {142, "list_crash_reports", CommandKind::Async, {"id"}, "", true, WebList::Read});
  define<&list_log_files>(r, {153, "list_log_files", CommandKind::Async, {"id"}, "", true, WebList::Read});
  // The only row here with WebList::Server, and the only one that names "id" once more at the end;
  // the preview below takes the same arguments but is listed as Read.
  define<&share_log>(r, {154, "share_log", CommandKind::Async, {"id", "file_name"}, "", true, WebList::Server,
      "id"});
  define<&preview_share_log>(r, {155, "preview_share_log", CommandKind::Async, {"id", "file_name"}, "", true,
      WebList::Read});
  define<&read_log_timeline>(r, {156, "read_log_timeline", CommandKind::Async, {"id", "file_name", "kind"}, "", true,
      WebList::Read});
  define<&summarize_logs>(r, {157, "summarize_logs", CommandKind::Async, {"id"},
      "로그 파일마다 하루치 통계를 내요.", true, WebList::Read});
}

}  // namespace ov
