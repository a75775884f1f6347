/*
 * Reads a panel's marketplace answer into MarketInstall entries and defines the records of the
 * panel features. Several records build on one another: PanelProbe lists PanelServer rows,
 * PanelStartup its variables, and PanelCreateOptions the users, nodes and eggs to choose from.
 * Those choices come back in PanelNewServer as plain ids: `owner` is a PanelUser id, `egg` a
 * PanelEgg id and `allocation` a PanelAllocation id. Its `environment` is keyed by the `env` of
 * the egg's variables, not by their display names.
 */
#include "records/panel.hpp"

#include "json/json.hpp"

namespace ov {

// The entries keep the order of the answer and duplicates stay. An empty result does not tell a
// malformed answer from a server with nothing installed, so a caller that needs the difference has
// to look at `answer` itself.
std::vector<MarketInstall> read_market_installs(const json::Value& answer) {
  std::vector<MarketInstall> out;
  if (!answer.is_object()) return out;
  auto installs = answer.find("installs");
  // The array test matters as much as the lookup: a loop over a JSON object visits its member
  // values, so an object under `installs` would otherwise be read as if it were a list of entries.
  if (installs == answer.end() || !installs->is_array()) return out;
  // Each element is read on its own, so one bad element does not cost the rest: if the second of
  // three does not read, the first and third are returned. The fields of MarketInstall are all
  // Defaulted, so an element with keys missing still counts, with `project_id` possibly empty.
  for (const json::Value& element : *installs)
    if (auto entry = json::from_value<MarketInstall>(element)) out.push_back(std::move(*entry));
  return out;
}

}  // namespace ov

// `daemon` is not in the panel's own listing and has to be filled in separately for each server.
// It can differ between nodes of one panel, which is why PanelProbe's `daemon`, taken from the
// first server, serves for display only. In PanelNewServer, further down, `cpu` is a percentage of
// one core: 250 means two and a half cores, and 0 sets no limit.
OV_DEFINE_RECORD(ov::PanelServer, "패널에 보이는 서버 하나.",
  OV_FIELD(identifier, Required, "서버의 짧은 id(예: d3aac109). 패널 API 경로에 들어가요."),
  OV_FIELD(name, Required, "패널에서의 서버 이름."),
  OV_FIELD(node, Required, "서버가 도는 노드."),
  OV_FIELD(daemon, Required, "\"wings\" 또는 \"elytra\". 패널 목록에는 없어서 가져올 때 채워요."),
  OV_FIELD(memoryLimitMib, Required, "메모리 한도(MiB)."),
  OV_FIELD(port, Required, "기본 할당의 포트."),
  OV_FIELD(suspended, Required, "패널이 서버를 정지시켰어요."),
  OV_FIELD(owner, Required, "키 주인의 서버예요. 초대받은 서버와 Application API로 본 서버는 false예요."))

OV_DEFINE_RECORD(ov::PanelProbe, "등록하기 전에 패널을 한 번 두드려 본 결과.",
  OV_FIELD(servers, Required, "준 키로 닿는 서버들."),
  OV_FIELD(daemon, Required,
           "첫 서버의 데몬(\"wings\" 또는 \"elytra\"). 노드마다 달라 한 패널에 섞일 수 있어서 참고로만 보여 주고, "
           "실제로는 서버마다 확인해요."),
  OV_FIELD(permissions, Required,
           "첫 서버에서 그 사람이 할 수 있는 일. 호스팅 회사 패널은 파일이나 백업을 잠그기도 해서 미리 보여 줘요."),
  OV_FIELD(username, Required,
           "계정 키 주인의 이름. 계정 키 없이 Application 키만 넣었으면 비어 있고 admin은 false예요."),
  OV_FIELD(admin, Required, ""),
  OV_FIELD(accountKey, Required, "계정 키를 줬어요. 없으면 켜기, 끄기, 콘솔을 쓸 수 없다고 알려요."))

OV_DEFINE_RECORD(ov::PanelSync, "자동 동기화 한 번의 결과.",
  OV_FIELD(added, Required, ""),
  OV_FIELD(removed, Required, ""),
  OV_FIELD(failed, Required, "물어보지 못한 패널들, \"이름: 이유\" 하나씩. 그 패널의 서버는 건드리지 않아요."))

OV_DEFINE_RECORD(ov::PanelAllocation, "노드의 비어 있는 주소와 포트 하나.",
  OV_FIELD(id, Required, "패널에서의 할당 id. 서버를 만들 때 allocation에 넣어요."),
  OV_FIELD(ip, Required, "주소."),
  OV_FIELD(alias, Required, "패널이 준 주소 별칭. 없으면 비어 있어요."),
  OV_FIELD(port, Required, "포트."))

OV_DEFINE_RECORD(ov::PanelVariable, "패널 서버의 시작 변수 하나.",
  OV_FIELD(name, Required, "보여 줄 이름."),
  OV_FIELD(description, Required, "설명."),
  OV_FIELD(env, Required, "환경 변수 이름. set_panel_variable이 받는 env예요."),
  OV_FIELD(value, Required, "지금 값."),
  OV_FIELD(defaultValue, Required, "에그의 기본값."),
  OV_FIELD(editable, Required, "바꿀 수 있어요. 패널은 바꿀 수 있는 변수만 받아요."),
  OV_FIELD(rules, Required, "패널이 주는 값 검사 규칙."))

OV_DEFINE_RECORD(ov::PanelStartup, "패널 서버의 시작 정보.",
  OV_FIELD(command, Required, "변수를 채운 실제 시작 명령."),
  OV_FIELD(dockerImage, Required, "서버가 도는 컨테이너 이미지."),
  OV_FIELD(variables, Required, "서버의 시작 변수들."))

OV_DEFINE_RECORD(ov::PanelUser, "패널 사용자(새 서버의 주인 후보).",
  OV_FIELD(id, Required, "패널 사용자 id."),
  OV_FIELD(username, Required, ""),
  OV_FIELD(email, Required, ""))

OV_DEFINE_RECORD(ov::PanelNode, "패널 노드.",
  OV_FIELD(id, Required, "노드 id."),
  OV_FIELD(name, Required, ""))

OV_DEFINE_RECORD(ov::PanelImage, "에그가 고를 수 있게 한 이미지 하나.",
  OV_FIELD(label, Required, "에그가 붙인 이미지 이름."),
  OV_FIELD(image, Required, "이미지 참조."))

OV_DEFINE_RECORD(ov::PanelEggVariable, "에그의 시작 변수 하나.",
  OV_FIELD(name, Required, ""),
  OV_FIELD(env, Required, "환경 변수 이름."),
  OV_FIELD(defaultValue, Required, ""),
  OV_FIELD(description, Required, ""))

OV_DEFINE_RECORD(ov::PanelEgg, "패널 에그(서버 종류) 하나.",
  OV_FIELD(id, Required, "에그 id."),
  OV_FIELD(nest, Required, "에그가 든 네스트 이름(예: \"Minecraft\"). 화면이 이것으로 묶어요."),
  OV_FIELD(name, Required, ""),
  OV_FIELD(images, Required, ""),
  OV_FIELD(startup, Required, "에그의 시작 명령."),
  OV_FIELD(variables, Required, ""))

OV_DEFINE_RECORD(ov::PanelCreateOptions, "패널에 서버를 만들 때 고를 것들.",
  OV_FIELD(me, Required, "키 주인의 패널 사용자 id. 새 서버 주인의 기본 선택이에요."),
  OV_FIELD(users, Required, ""),
  OV_FIELD(nodes, Required, ""),
  OV_FIELD(eggs, Required, ""))

OV_DEFINE_RECORD(ov::PanelNewServer, "패널에 만들 서버.",
  OV_FIELD(name, Required, "새 서버 이름."),
  OV_FIELD(owner, Required, "주인의 패널 사용자 id."),
  OV_FIELD(egg, Required, "서버를 만들 에그 id."),
  OV_FIELD(dockerImage, Required, "컨테이너 이미지. 에그의 이미지 중 하나예요."),
  OV_FIELD(startup, Required, "시작 명령."),
  OV_FIELD(environment, Required, "시작 변수 값, 환경 변수 이름별."),
  OV_FIELD(memoryMib, Required, "메모리 한도(MiB)."),
  OV_FIELD(diskMib, Required, "디스크 한도(MiB)."),
  OV_FIELD(cpu, Required, "CPU 한도, 코어 하나의 퍼센트. 100이면 한 코어, 0이면 제한 없음."),
  OV_FIELD(allocation, Required, "서버가 받을 할당(주소와 포트) id."))

OV_DEFINE_RECORD(ov::MarketInstall, "패널 서버에 마켓으로 설치된 애드온 하나. 키는 패널의 이름 그대로예요.",
  OV_FIELD(type, Defaulted, "애드온 종류."),
  OV_FIELD(source, Defaulted, "애드온의 출처. 앱이 보내는 항목은 \"modrinth\"예요."),
  OV_FIELD(project_id, Defaulted, "출처에서의 프로젝트 id."),
  OV_FIELD(project_title, Defaulted, "프로젝트 제목."),
  OV_FIELD(version_id, Defaulted, "설치된 버전의 id."),
  OV_FIELD(version_name, Defaulted, "설치된 버전 이름(버전 번호)."),
  OV_FIELD(filename, Defaulted, "서버에서의 파일 이름."))
