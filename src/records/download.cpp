/*
 * Binds the four download event payloads to JSON keys, each with its Korean description. Both
 * shapes of an event carry `stage`, and "downloading" can appear in either, so only the byte
 * counts tell a progress payload from a stage. `total` is Optional because a server may announce
 * no length.
 */
#include "records/download.hpp"

#include "json/types.hpp"

OV_DEFINE_RECORD(ov::ServerDownloadStage, "서버 파일 받기의 단계.",
  OV_FIELD(stage, Required, "지금 하는 일."),
  OV_FIELD(core, Required, "서버 코어 이름."),
  OV_FIELD(version, Required, "Minecraft 버전."))

OV_DEFINE_RECORD(ov::ServerDownloadProgress, "서버 파일을 받는 중이에요.",
  OV_FIELD(stage, Required, "\"downloading\"."),
  OV_FIELD(core, Required, "서버 코어 이름."),
  OV_FIELD(version, Required, "Minecraft 버전."),
  OV_FIELD(received, Required, "지금까지 받은 바이트."),
  OV_FIELD(total, Optional, "서버가 알려 준 전체 크기. 알려 주지 않으면 null이에요."))

OV_DEFINE_RECORD(ov::JavaDownloadStage, "Java 받기의 단계.",
  OV_FIELD(stage, Required, "지금 하는 일."),
  OV_FIELD(major, Required, "받는 Java의 큰 번호."))

OV_DEFINE_RECORD(ov::JavaDownloadProgress, "Java 압축 파일을 받는 중이에요.",
  OV_FIELD(stage, Required, "\"downloading\"."),
  OV_FIELD(major, Required, "받는 Java의 큰 번호."),
  OV_FIELD(received, Required, "지금까지 받은 바이트."),
  OV_FIELD(total, Optional, "서버가 알려 준 전체 크기. 알려 주지 않으면 null이에요."))
