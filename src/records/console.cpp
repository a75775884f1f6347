/*
 * Sorts log lines by level and event, judges the age of TPS measurements, builds findings and
 * summarises masked logs, and declares the JSON fields of the console records. The functions work
 * on what they are handed and keep no state, so no order of calls is needed. classify_log_line and
 * share_preview share the matcher contains_any, which is case-sensitive: the first lowers the line
 * beforehand, while the second searches the text as it is because its marks are in capitals.
 */
#include "records/console.hpp"

#include "base/text.hpp"
#include "json/types.hpp"
#include "records/text_case.hpp"

OV_DEFINE_RECORD(ov::ServerLogEvent, "",
  OV_FIELD(serverId, Required, ""),
  OV_FIELD(line, Required, ""),
  OV_FIELD(stream, Required, ""),
  OV_FIELD(noise, Defaulted,
           "오류처럼 보여도 넘겨도 되는 줄인지. 줄을 기록하는 이곳에서 한 번만 정하고, 알림과 콘솔 화면은 "
           "스스로 판단하지 않고 이 값을 따라요. 따로 판단하던 때는 한쪽만 고쳐져서 알림에서는 걸러진 줄이 "
           "콘솔에는 빨간 상자로 보였어요."),
  OV_FIELD(ansi, Defaulted,
           "서버가 찍은 그대로의 줄, 색 코드까지(없으면 빈 글자). 콘솔 화면은 내용과 색을 이것으로 그리고, "
           "line은 판단에 쓰는 벗긴 사본이에요."),
  OV_FIELD(seq, Defaulted,
           "이 서버 콘솔에서 이 줄의 자리. 앱이 켜진 뒤 이 서버의 첫 줄이 1이고 줄마다 1씩 커지며, 서버를 켤 때 "
           "콘솔이 비워져도 이어져요. 화면은 콘솔을 통째로 읽은 뒤 늦게 온 묶음에서 이미 가진 자리의 줄을 버리고, "
           "자리가 건너뛰면 빠진 줄이 있으니 다시 읽어요. 0은 자리가 없는 줄이에요."))

OV_DEFINE_RECORD(ov::ParsedLogEntry, "",
  OV_FIELD(line, Required, ""),
  OV_FIELD(level, Required, ""),
  OV_FIELD(event, Required, ""),
  OV_FIELD(source, Required, ""))

OV_DEFINE_RECORD(ov::ResourceSnapshot, "",
  OV_FIELD(cpuPercent, Required, ""),
  OV_FIELD(memoryMib, Required, ""),
  OV_FIELD(diskFreeMib, Required, ""),
  OV_FIELD(diskTotalMib, Required, ""))

OV_DEFINE_RECORD(ov::TpsSnapshot, "",
  OV_FIELD(tps, Optional, ""),
  OV_FIELD(mspt, Optional, ""),
  OV_FIELD(updatedAt, Required, ""),
  OV_FIELD(heapMib, Optional,
           "애드온이 잰 사용 중인 Java 힙(MiB). 모니터의 메모리 그래프가 이 값을 그리고, 그래프 위 숫자 칸의 "
           "메모리 사용량과 같은 값이에요."))

OV_DEFINE_RECORD(ov::PingSnapshot, "",
  OV_FIELD(online, Required, ""),
  OV_FIELD(max, Required, ""))

OV_DEFINE_RECORD(ov::ResourceSample, "",
  OV_FIELD(at, Required, ""),
  OV_FIELD(cpuPercent, Required, ""),
  OV_FIELD(memoryMib, Optional,
           "사용 중인 메모리(MiB). 동반 애드온이 알려 주는 Java 힙 값이에요. 아직 모를 때(애드온의 힙 값이 오기 전)는 "
           "null이고, 그래프는 그 점을 그리지 않고 건너뛰어요."),
  OV_FIELD(tps, Optional, ""))

OV_DEFINE_RECORD(ov::RconStatus, "",
  OV_FIELD(enabled, Required, ""),
  OV_FIELD(port, Required, ""),
  OV_FIELD(hasPassword, Required, "RCON 비밀번호가 있는지. 비밀번호가 비어 있으면 켜져 있어도 아무도 접속할 수 없어요."))

OV_DEFINE_RECORD(ov::JavaProcess, "지금 돌고 있는 Java 프로세스 하나.",
  OV_FIELD(pid, Required, ""),
  OV_FIELD(label, Required, "명령줄에서 알아낸 이름. 이 앱의 서버면 그 서버의 이름이에요."),
  OV_FIELD(detail, Optional, "이름을 알아낸 근거: jar 이름이나 폴더."),
  OV_FIELD(serverId, Optional, "이 앱이 켠 서버면 그 서버의 id."),
  OV_FIELD(orphan, Required, "이 앱의 서버 폴더에서 돌지만 앱이 붙잡고 있지 않은 프로세스."),
  OV_FIELD(memoryMib, Required, ""),
  OV_FIELD(belongsTo, Optional,
           "이 프로세스가 속한 등록 서버의 id: 앱이 켠 서버이거나, 그 서버 폴더에서 앱 없이 도는 프로세스. "
           "매니저는 자기 서버의 것만 받아요."),
  OV_FIELD(startTime, Required,
           "프로세스가 시작된 때, 시스템이 세는 그대로예요. 번호는 프로세스가 끝나면 다른 프로그램이 다시 받을 "
           "수 있어서, 끝내기에는 번호와 함께 이 값을 보내요. 그 번호에 이 값으로 시작한 프로세스만 끝내요."))


OV_DEFINE_RECORD(ov::CrashReport, "",
  OV_FIELD(fileName, Required, ""),
  OV_FIELD(createdAt, Required, "쓰인 시각(초)."),
  OV_FIELD(description, Required, "리포트가 스스로 적은 한 줄 원인."),
  OV_FIELD(exception, Required, "맨 위 예외 글."),
  OV_FIELD(suspects, Required, "의심되는 모드나 플러그인 이름, 확실한 것부터."),
  OV_FIELD(excerpt, Required, "보여 줄 리포트 앞부분."))

OV_DEFINE_RECORD(ov::Finding, "잡아낸 문제 하나.",
  OV_FIELD(level, Required, "\"막힘\"(고치지 않으면 서버가 켜지지 않아요) 또는 \"주의\"(켜지지만 무언가 잘못됐어요)."),
  OV_FIELD(title, Required, "무엇이 잘못됐는지 한 줄."),
  OV_FIELD(fix, Required, "어떻게 하면 되는지."))

OV_DEFINE_RECORD(ov::Masked, "올리기 전에 가린 곳이 몇 군데인지.",
  OV_FIELD(ips, Required, ""),
  OV_FIELD(paths, Required, ""),
  OV_FIELD(secrets, Required, ""))

OV_DEFINE_RECORD(ov::SharePreview,
  "공유는 로그를 공개 로그 붙여넣기 서비스에 올리고 그 주소를 돌려줘요. 도움을 청하는 길이에요: 채팅에 붙인 "
  "로그 전체는 아무도 읽지 않지만, 그 서비스는 마인크래프트 로그를 알아보고 오류를 짚어 주니 주소 하나면 돼요. "
  "올리면 로그가 인터넷에 공개되고 로그에는 플레이어 이름과 IP 주소가 있을 수 있으니 부르는 쪽은 꼭 먼저 "
  "사용자에게 물어야 해요. 이 기록은 올리기 전에 보여 주는 것: 줄 수, 가린 곳의 수, 가린 줄 몇 개예요.",
  OV_FIELD(lines, Required, ""),
  OV_FIELD(masked, Required, ""),
  OV_FIELD(sample, Required, "가려진 줄 가운데 앞의 몇 줄. 무엇이 어떻게 바뀌는지 보여 줘요."))

namespace ov {
namespace {

// Matches anywhere in the text, not by whole words. An empty word would match every text.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  for (auto word : words)
    if (text.find(word) != std::string_view::npos) return true;
  return false;
}

}  // namespace

// Level and event are each decided by the first group that matches, so the order of the tests is
// part of the result. The returned entry keeps the line in its original letter case.
ParsedLogEntry classify_log_line(std::string_view line, std::string_view source) {
  std::string lower = lowercase(line);
  // Errors are tested before warnings: a WARN line that mentions an exception becomes "오류".
  std::string level = contains_any(lower, {"error", "exception", "fatal"}) ? "오류"
                      : contains_any(lower, {"warn"})                      ? "경고"
                      : contains_any(lower, {"debug"})                     ? "디버그"
                                                                           : "정보";
  // Named events come before the error fallback: "Steve lost connection: Internal Exception" has
  // level "오류" but event "퇴장". The leading space in each phrase requires something in front of it,
  // such as a player name.
  std::string event = contains_any(lower, {" joined the game", " joined"})                ? "접속"
                      : contains_any(lower, {" left the game", " lost connection"})         ? "퇴장"
                      : contains_any(lower, {" was slain", " fell from", " died"})           ? "사망"
                      : contains_any(lower, {" issued server command", " ran command"})      ? "명령"
                      : level == "오류"                                                       ? "오류"
                                                                                             : "로그";
  return ParsedLogEntry{std::string(line), std::move(level), std::move(event), std::string(source)};
}

bool tps_snapshot_is_fresh(const TpsSnapshot& snapshot, uint64_t now_secs) {
  // The first test also guards the unsigned subtraction: with now 100 and updatedAt 105 the
  // difference would wrap to a huge number. An age of exactly 60 is still fresh, 61 is not.
  return now_secs <= snapshot.updatedAt || now_secs - snapshot.updatedAt <= kTpsSnapshotMaxAgeSecs;
}

Finding Finding::block(std::string title, std::string fix) {
  // Filled by position, and all three members are strings, so reordering them in the struct would
  // still compile but put texts in the wrong fields.
  return Finding{"막힘", std::move(title), std::move(fix)};
}

Finding Finding::warn(std::string title, std::string fix) {
  return Finding{"주의", std::move(title), std::move(fix)};
}

// Walks the text once, line by line. The counts in `masked` are passed through as given, not
// recounted from the text.
SharePreview share_preview(std::string_view text, Masked masked) {
  SharePreview preview;
  preview.masked = masked;
  size_t start = 0;
  // A final newline adds no extra line: "a\n\nb\n" counts 3, the same as "a\n\nb", and an empty
  // text counts 0.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // With no newline left, `end` is npos, and as a length that takes the rest of the text.
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    // Drops the carriage return of a CRLF line ending so that it does not end up in the sample.
    if (line.ends_with('\r')) line.remove_suffix(1);
    ++preview.lines;
    // The size test comes first, so once four samples are held the search is skipped while the
    // lines are still counted.
    if (preview.sample.size() < 4 && contains_any(line, {"[IP]", "[USER]", "[REDACTED]"}))
      preview.sample.push_back(cut_to_characters(line, 160));
    // Needed before the step below: npos + 1 wraps to 0, which would start again at the first line
    // and never end.
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return preview;
}

}  // namespace ov
