/*
 * Defines the records that show the playit state to the window; Status bundles the optional Claim
 * and the tunnels, and tells of the secret key only through a boolean.
 */
#include "records/playit.hpp"

#include "json/json.hpp"

// An empty `error` means there is none. `state` is plain text, so a new word has to be added
// wherever the words are compared.
OV_DEFINE_RECORD(ov::playit::Claim, "계정 연결의 진행 상태입니다.",
  OV_FIELD(url, Required, "브라우저에서 열 주소입니다."),
  OV_FIELD(state, Required, "`waiting` · `accepted` · `rejected` · `expired` · `error`"),
  OV_FIELD(error, Required, "마지막 오류입니다. 비어 있으면 없는 것입니다."))

OV_DEFINE_RECORD(ov::playit::Tunnel, "터널 하나입니다. 어느 서버 것인지는 `local_port`로 짚습니다.",
  OV_FIELD(id, Required, ""),
  OV_FIELD(name, Required, ""),
  OV_FIELD(localPort, Required, ""),
  OV_FIELD(address, Required, "친구가 칠 주소입니다. 아직 배정 전이면 비어 있습니다."),
  OV_FIELD(disabled, Required, "playit 쪽에서 꺼 둔 것입니다."))

OV_DEFINE_RECORD(ov::playit::Status, "화면에 보여 줄 것 전부입니다. **비밀 키는 없습니다.**",
  OV_FIELD(hasSecret, Required, "계정을 연결해 비밀 키가 있는지입니다."),
  OV_FIELD(running, Required, "데몬 프로세스가 살아 있는지입니다."),
  OV_FIELD(claim, Required, "지금 진행 중인(또는 막 끝난) 계정 연결입니다."),
  OV_FIELD(tunnels, Required, "이 계정(에이전트)에 걸린 터널들입니다."),
  OV_FIELD(error, Required, "마지막 오류입니다. 비어 있으면 없는 것입니다."))
