#include "records/instance.hpp"

#include "json/types.hpp"

// Fields without a doc carry none on purpose: their name says it all.
OV_DEFINE_RECORD(ov::ServerInstance, "",
  OV_FIELD(id, Required, ""),
  OV_FIELD(name, Required, ""),
  OV_FIELD(path, Required, ""),
  OV_FIELD(core, Required, ""),
  OV_FIELD(version, Required, ""),
  OV_FIELD(launchMode, Defaulted, ""),
  OV_FIELD(serverJar, Optional, ""),
  OV_FIELD(javaPath, Required, ""),
  OV_FIELD(maxMemoryMib, Required, ""),
  OV_FIELD(minMemoryMib, Defaulted,
           "시작할 때 잡는 메모리(-Xms, MiB). 예전 설정에는 없어서, 0이면 최대 메모리와 같게 봐요."),
  OV_FIELD(jvmArgs, Required, ""),
  OV_FIELD(port, Required, ""),
  OV_FIELD(sortOrder, Defaulted, ""),
  OV_FIELD(startWithApp, Defaulted,
           "앱을 켤 때 이 서버도 함께 켜요. 예전 설정 파일에는 이 키가 없어도 읽혀요."),
  OV_FIELD(crashRestart, Defaulted,
           "크래시로 꺼지면 다시 켜요. 정지 버튼, 콘솔의 stop, 게임 안의 /stop은 정상 종료라 다시 켜지 않아요. "
           "이 컴퓨터의 서버만 해당돼요."),
  OV_FIELD(coreBuild, Defaulted,
           "설치된 코어 자체의 빌드. 마인크래프트 버전과는 달라요. 비어 있으면 가장 최신 안정 빌드예요."),
  OV_FIELD(createdAt, Required, ""),
  OV_FIELD(lastRunAt, Defaulted, "마지막으로 켠 시각. 0이면 한 번도 켜지 않았어요."),
  OV_FIELD(customCommand, Defaulted,
           "직접 쓴 시작 명령. 비어 있으면 Java, 메모리, 인자로 만들어요. 첫 단어는 java여야 하고, "
           "앱 창에서만 저장할 수 있어요."),
  OV_FIELD(startScript, Defaulted,
           "서버 폴더 맨 위의 시작 파일 이름(이 컴퓨터는 .bat/.cmd, SSH 서버는 .sh). 있으면 다른 시작 명령보다 먼저예요."),
  OV_FIELD(startScriptHash, Defaulted,
           "앱 창에서 마지막으로 켤 때 시작 파일의 SHA-256. 웹과 Claude 도구로 켤 때는 이 값과 같아야 해요."),
  OV_FIELD(remoteHost, Defaulted,
           "다른 컴퓨터의 서버면 그 SSH 호스트의 id. 비어 있으면 이 컴퓨터의 서버예요."),
  OV_FIELD(linked, Defaulted,
           "앱이 만들지 않은 폴더를 그 자리에 등록한 서버. 지우면 목록에서만 빼고 폴더는 그대로 둬요. "
           "저장된 값은 믿지 않고 목록을 읽을 때마다 다시 정해요."),
  OV_FIELD(panelHost, Defaulted,
           "패널 서버면 그 패널 호스트의 id. 이때 path는 \"panel:\"과 짧은 서버 id예요."),
  OV_FIELD(panelServer, Defaulted, "패널의 짧은 서버 id."),
  OV_FIELD(panelDaemon, Defaulted, "\"wings\" 또는 \"elytra\". 노드마다 달라서 서버마다 기록해요."))

OV_DEFINE_RECORD(ov::InstanceView, "",
  OV_FIELD(instance, Required, "", ov::json::kFlatten),
  OV_FIELD(status, Required, ""),
  OV_FIELD(uptimeSeconds, Optional, ""),
  OV_FIELD(crashReason, Optional, "크래시로 꺼졌을 때 그 이유(예: 종료 코드). 다른 상태에서는 null이에요."),
  OV_FIELD(ready, Required, "켜진 서버가 시작 완료 줄을 찍었어요. 그 전까지 화면은 시작 중으로 보여요."),
  OV_FIELD(checking, Defaulted,
           "SSH 서버를 아직 한 번도 물어보지 못했어요. 그동안 화면은 확인 중으로 보이고 시작 버튼을 막아요. "
           "이 컴퓨터의 서버는 늘 false예요."),
  OV_FIELD(unreachable, Defaulted,
           "SSH 호스트에 지금 닿지 않아요. 화면은 꺼짐 대신 연결 끊김으로 보여요."),
  OV_FIELD(nextPort, Optional,
           "켜져 있는 서버의 설정 파일이 지금 듣는 포트(port)와 다른 포트를 적고 있을 때 그 포트예요. 다음에 "
           "시작할 때 그 포트로 열려요. 그 밖에는 null이에요."))

OV_DEFINE_RECORD(ov::TrashEntry, "",
  OV_FIELD(id, Required, ""),
  OV_FIELD(name, Required, ""),
  OV_FIELD(originalPath, Required, ""),
  OV_FIELD(trashPath, Required, ""),
  OV_FIELD(deletedAt, Required, ""),
  OV_FIELD(instance, Defaulted,
           "지울 때의 서버 설정 전체. 복원하면 메모리, JVM 인자 같은 설정이 그대로 돌아와요."))

OV_DEFINE_RECORD(ov::CreateInstanceInput, "",
  OV_FIELD(name, Required, ""),
  OV_FIELD(core, Required, ""),
  OV_FIELD(version, Required, ""),
  OV_FIELD(coreBuild, Defaulted, "코어 자체의 빌드. 비워 두면 가장 최신 안정 빌드를 골라요."),
  OV_FIELD(maxMemoryMib, Defaulted, ""),
  OV_FIELD(minMemoryMib, Defaulted, ""),
  OV_FIELD(eulaAccepted, Required, ""),
  OV_FIELD(operationId, Defaulted, ""))

OV_DEFINE_RECORD(ov::LaunchSettingsInput, "",
  OV_FIELD(id, Required, ""),
  OV_FIELD(maxMemoryMib, Required, ""),
  OV_FIELD(minMemoryMib, Defaulted, ""),
  OV_FIELD(jvmArgs, Required, ""),
  OV_FIELD(javaPath, Defaulted, "Java 실행 파일. 비었거나 \"java\"면 앱이 알아서 찾아요."))

OV_DEFINE_RECORD(ov::UpgradeInput, "",
  OV_FIELD(id, Required, ""),
  OV_FIELD(targetVersion, Required, ""),
  OV_FIELD(targetBuild, Defaulted,
           "같은 버전 안에서 빌드만 바꿀 때 써요. 버전을 올릴 때는 비워요: 지금 빌드 번호는 새 버전에 없어요."),
  OV_FIELD(skipBackup, Defaulted,
           "서버 폴더 전체 백업을 건너뛰어요. 어느 쪽이든 바뀐 코어 파일은 upgrade 폴더에 남아 되돌릴 수 있어요."))

OV_DEFINE_RECORD(ov::RenameInstanceInput, "",
  OV_FIELD(id, Required, ""),
  OV_FIELD(name, Required, ""))
