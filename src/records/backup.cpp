/*
 * Lists the five fields of BackupFile for its JSON form, with none declared optional or defaulted.
 */
#include "records/backup.hpp"

#include "json/types.hpp"

OV_DEFINE_RECORD(ov::BackupFile, "백업 하나입니다.",
  OV_FIELD(fileName, Required, ""),
  OV_FIELD(sizeMib, Required, ""),
  OV_FIELD(createdAt, Required, ""),
  OV_FIELD(note, Required, "왜 만든 백업인지입니다. `손으로`·`업그레이드 전`처럼 적습니다."),
  OV_FIELD(worldsOnly, Required, "월드만 담은 백업인지입니다. 되돌려도 모드·설정은 지금 것 그대로입니다."))
