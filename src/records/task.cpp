/*
 * Ties each field of a scheduled task to its JSON key, to whether that key must be present, and to
 * its description.
 */
#include "records/task.hpp"

#include "json/types.hpp"

// Absent Defaulted keys leave the struct's own initial values, so `enabled` reads as true and
// `intervalMinutes` as 0, which never falls due.
OV_DEFINE_RECORD(ov::Task, "예약 작업 하나: 알림, 백업 또는 콘솔 명령을 몇 분마다 또는 매일 정한 시각에 해요.",
  OV_FIELD(id, Required, "작업 id. 같은 id로 저장하면 그 작업을 바꿔요."),
  OV_FIELD(name, Required, "보여 줄 이름. 자동화 기록에 이 이름으로 남아요."),
  OV_FIELD(enabled, Defaulted, "켜져 있으면 때가 됐을 때 실행해요. 키가 없으면 켜짐이에요."),
  OV_FIELD(serverId, Defaulted, "작업이 다루는 서버. 알림 작업은 없어도 돼요."),
  OV_FIELD(kind, Required, "\"command\"(콘솔 명령), \"notify\"(알림) 또는 \"backup\"(백업)."),
  OV_FIELD(command, Defaulted, "command 작업이 보낼 콘솔 명령. 앞의 \"/\"는 빼도 돼요."),
  OV_FIELD(message, Defaulted, "notify 작업이 남길 글."),
  OV_FIELD(schedule, Required, "\"interval\"(intervalMinutes분마다) 또는 \"daily\"(매일 dailyTime에)."),
  OV_FIELD(intervalMinutes, Defaulted, "interval 작업의 실행 간격(분). 0이면 실행되지 않아요."),
  OV_FIELD(dailyTime, Defaulted, "daily 작업의 시각, 24시간제 \"HH:MM\"."),
  OV_FIELD(lastRunAt, Defaulted, "마지막으로 실행한 시각(유닉스 초). 0이면 아직 없어요."))
