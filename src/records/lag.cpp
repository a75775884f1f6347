/*
 * Ties the lag records to their presence rules and to the texts that describe them; no diagnosis
 * is computed here. The records nest: LagDiagnosis holds a list of LagFinding and an optional
 * SparkInfo, which in turn holds an optional SparkReport.
 */
#include "records/lag.hpp"

#include "json/types.hpp"

// The texts are plain literals. The one for `lagging` repeats 18.0 and 50.0 from kLaggyTps and
// kLaggyMspt, so a changed constant needs a changed text. The one for `report` promises null when
// there is none, and the optional fields here carry no kSkipIfAbsent.
OV_DEFINE_RECORD(ov::SparkReport, "",
  OV_FIELD(url, Required, "spark 보고서 뷰어에서의 보고서 주소."),
  OV_FIELD(at, Required, "만든 시각(1970년부터 ms)."))

OV_DEFINE_RECORD(ov::SparkInfo, "이 서버에서 spark를 쓸 수 있는지.",
  OV_FIELD(available, Required, "콘솔이 지금 spark 명령을 받는지."),
  OV_FIELD(bundled, Required, "spark가 서버 소프트웨어에 들어 있어 더 넣을 것이 없는지(Paper, Purpur, Folia 1.21 이후)."),
  OV_FIELD(installable, Required, "없을 때 앱이 spark를 넣을 수 있는지(NeoForge와 Fabric, Modrinth 모드로)."),
  OV_FIELD(report, Optional, "서버가 켜진 뒤 spark가 만든 마지막 보고서. 없으면 null이에요."))

OV_DEFINE_RECORD(ov::LagFinding, "찾아낸 원인 하나. 화면은 kind로 문장을 만들어요.",
  OV_FIELD(kind, Required,
           "찾은 것: \"hotspot\", \"items\", \"one-kind\", \"entities\", \"entity-growth\", \"chunks\", "
           "\"view-distance\", \"simulation-distance\", \"heap\", \"machine-memory\", \"cpu\" 또는 \"aikar\"."),
  OV_FIELD(level, Required, "\"high\", \"medium\" 또는 \"low\"."),
  OV_FIELD(value, Optional, "문제의 크기(엔티티나 청크 수, 비율, 거리). 뜻은 kind마다 달라요."),
  OV_FIELD(limit, Optional, "value와 견준 값(문턱이나 계산한 기대값). entity-growth에서는 이전 값이에요."),
  OV_FIELD(world, Optional, "가리키는 곳(붐비는 청크)의 월드."),
  OV_FIELD(x, Optional, "그곳의 X. 청크가 아닌 블록 좌표라 그대로 텔레포트할 수 있어요."),
  OV_FIELD(z, Optional, "그곳의 Z(블록 좌표)."),
  OV_FIELD(subject, Optional, "덧붙임, 예를 들어 엔티티 종류(minecraft:item)."))

OV_DEFINE_RECORD(ov::LagDiagnosis, "진단 결과.",
  OV_FIELD(hasLive, Required,
           "동반 애드온의 실시간 상태가 있었는지. 없으면 서버 밖에서 보이는 것(메모리 설정, CPU)만 살펴봤고 화면이 그렇게 알려요."),
  OV_FIELD(lagging, Required, "지금 무거운지: TPS가 18.0보다 낮거나 MSPT가 50.0보다 높아요."),
  OV_FIELD(tps, Optional, "진단에 쓴 초당 틱."),
  OV_FIELD(mspt, Optional, "진단에 쓴 틱당 ms."),
  OV_FIELD(findings, Required,
           "찾은 원인, level이 높은 것부터. lagging이 true인데 비어 있으면 서버 안에서는 원인을 찾지 못했다는 뜻이에요."),
  OV_FIELD(spark, Optional, "spark 프로파일러를 쓸 수 있는지와 마지막 보고서. diagnose_lag가 서버 폴더를 보고 채워요."))
