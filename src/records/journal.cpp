/*
 * Works out whether a core build lags behind the newest one, and ties the fields of the journal,
 * build-news and queue records to their presence rules and texts. Required speaks of the key, not
 * of its content: `current` and `channel` of CoreBuildNews are Required and may still be empty.
 * Waiting marks as Defaulted just the three strings whose texts allow them to be empty.
 */
#include "records/journal.hpp"

#include "json/types.hpp"

namespace ov {

CoreBuildNews core_build_news(std::string current, std::string newest, std::string channel) {
  CoreBuildNews news;
  news.unknown = current.empty();
  // Must run before the moves below, which leave `current` and `newest` unspecified. The test is
  // inequality, not order: "120" against "121" is behind, "121" against "121" is not, and an empty
  // `current` sets `unknown` and leaves `behind` false.
  news.behind = !news.unknown && current != newest;
  news.current = std::move(current);
  news.newest = std::move(newest);
  news.channel = std::move(channel);
  return news;
}

}  // namespace ov

// The journals are plain: every key required, none documented.
OV_DEFINE_RECORD(ov::AuditEntry, "",
  OV_FIELD(id, Required, ""),
  OV_FIELD(serverId, Required, ""),
  OV_FIELD(category, Required, ""),
  OV_FIELD(action, Required, ""),
  OV_FIELD(detail, Required, ""),
  OV_FIELD(createdAt, Required, ""))

OV_DEFINE_RECORD(ov::AutomationHistoryEntry, "",
  OV_FIELD(serverId, Required, ""),
  OV_FIELD(action, Required, ""),
  OV_FIELD(detail, Required, ""),
  OV_FIELD(createdAt, Required, ""))

OV_DEFINE_RECORD(ov::UpgradeHistoryEntry, "",
  OV_FIELD(serverId, Required, ""),
  OV_FIELD(fromVersion, Required, ""),
  OV_FIELD(toVersion, Required, ""),
  OV_FIELD(previousJar, Required, ""),
  OV_FIELD(createdAt, Required, ""))

OV_DEFINE_RECORD(ov::CoreBuildNews, "이 서버 코어의 새 빌드가 나왔는지.",
  OV_FIELD(current, Required, "지금 설치된 빌드. 비어 있으면 기록된 적이 없어요(빌드를 고를 수 있기 전에 만든 서버)."),
  OV_FIELD(newest, Required, "그 마인크래프트 버전의 가장 최신 안정 빌드."),
  OV_FIELD(channel, Required, "배포처가 그 빌드를 부르는 이름(예: \"STABLE\"). 없으면 비어 있어요."),
  OV_FIELD(behind, Required, "설치된 빌드보다 새 빌드가 있어요."),
  OV_FIELD(unknown, Required, "설치된 빌드가 기록되지 않아 비교할 수 없었어요."))

OV_DEFINE_RECORD(ov::Waiting, "서버가 켜져 있어 다음 시작 때 넣으려고 기다리는 애드온 파일.",
  OV_FIELD(id, Required, "항목 id. 대기를 취소할 때 이 id로 가리켜요."),
  OV_FIELD(replaces, Defaulted, "이 파일이 대신할 설치된 파일. 비어 있으면 새 파일이에요."),
  OV_FIELD(fileName, Required, "애드온 폴더에 넣을 때의 파일 이름."),
  OV_FIELD(displayName, Required, "사람에게 보여 줄 이름."),
  OV_FIELD(fromVersion, Defaulted, "바뀌는 쪽 버전. 비어 있을 수 있어요."),
  OV_FIELD(toVersion, Defaulted, "들어오는 버전. 비어 있을 수 있어요."),
  OV_FIELD(staged, Required, "대기 폴더에 둔 파일 이름."),
  OV_FIELD(queuedAt, Required, "대기에 넣은 시각(유닉스 초)."),
  OV_FIELD(source, Required, "\"저장소\"(Modrinth에서 받음) 또는 \"직접 넣음\"."))
