/*
 * Ties the log file, timeline and daily summary records to their presence rules and texts; the log
 * lines themselves are not read here.
 */
#include "records/logs.hpp"

#include "json/types.hpp"

// Every field is Required, so "nothing known" is an empty string or 0, as with a `time` left
// empty.
OV_DEFINE_RECORD(ov::LogFile, "",
  OV_FIELD(fileName, Required, ""),
  OV_FIELD(sizeBytes, Required, ""),
  OV_FIELD(modifiedAt, Required, ""),
  OV_FIELD(compressed, Required, ""))

OV_DEFINE_RECORD(ov::TimelineEvent, "",
  OV_FIELD(time, Required, "로그에 적힌 시각입니다. `13:45:22` 형태 그대로 둡니다."),
  OV_FIELD(kind, Required, ""),
  OV_FIELD(player, Required, ""),
  OV_FIELD(text, Required, ""))

OV_DEFINE_RECORD(ov::DailySummary, "",
  OV_FIELD(date, Required, ""),
  OV_FIELD(fileName, Required,
           "어느 파일에서 나온 요약인지입니다. 눌러서 그 파일을 열 수 있게 함께 냅니다. `date`는 보여 주는 이름이라 "
           "파일 이름과 다릅니다."),
  OV_FIELD(joins, Required, ""),
  OV_FIELD(chats, Required, ""),
  OV_FIELD(deaths, Required, ""),
  OV_FIELD(errors, Required, ""),
  OV_FIELD(uniquePlayers, Required, ""),
  OV_FIELD(busiestPlayer, Required, ""))
