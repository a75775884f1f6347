/*
 * Defines the records for the stored settings, the web accounts and the web panel's state.
 * AppSettings carries full Account entries, password hashes included, while WebAccountView repeats
 * an account without its hash for display. Missing settings keys take the initial values of the
 * struct: without `keepBackupDays` backups are kept 30 days, whereas an explicit 0 keeps them for
 * good. WebPanelView separates `tunnel`, whether the tunnel runs now, from `wantOutside`, the
 * remembered choice, so the first can be false while the second is true.
 */
#include "records/settings.hpp"

#include "json/types.hpp"

// Only `servers` may be missing, which leaves the list empty. It matters for managers alone:
// is_administrator looks at `role`, and a role that differs from "관리자" even by one space makes the
// account a manager.
OV_DEFINE_RECORD(ov::Account, "웹 패널 계정 하나.",
  OV_FIELD(name, Required, "로그인할 때 쓰는 이름."),
  OV_FIELD(hash, Required, "Argon2id로 만든 비밀번호 해시(PHC 문자열). 비밀번호 자체는 어디에도 저장하지 않아요."),
  OV_FIELD(role, Required, "\"관리자\" 또는 \"매니저\"."),
  OV_FIELD(servers, Defaulted, "매니저가 맡은 서버 번호들. 관리자에게는 쓰이지 않아요."))

OV_DEFINE_RECORD(ov::AppSettings, "앱 설정 전체. 빠진 키는 기본값을 써요.",
  OV_FIELD(autoBackupOnSave, Defaulted, "서버 파일을 저장하기 전에 이전 내용을 한 부 남겨요."),
  OV_FIELD(openConsoleOnStart, Defaulted, "서버를 켜면 콘솔을 자동으로 열어요."),
  OV_FIELD(defaultMemoryMib, Defaulted, "새 서버에 처음 주는 메모리(MiB)."),
  OV_FIELD(keepBackupDays, Defaulted, "백업을 며칠 동안 보관할지. 0이면 계속 보관해요."),
  OV_FIELD(consoleLineLimit, Defaulted, "서버마다 콘솔에 남겨 두는 줄 수."),
  OV_FIELD(backupRoot, Defaulted, "백업을 둘 폴더. 비어 있으면 서버 폴더 안(예전 위치)에 둬요."),
  OV_FIELD(backupWorldsOnly, Defaulted, "예약·자동 백업에 월드만 담아요. 직접 누른 백업은 언제나 서버 전체를 담아요."),
  OV_FIELD(webPanel, Defaulted, "웹 패널을 켜요. 켜면 같은 네트워크의 다른 기기가 접속할 수 있어요."),
  OV_FIELD(webPanelPort, Defaulted, "웹 패널의 TCP 포트."),
  OV_FIELD(webTunnel, Defaulted, "웹 패널을 터널로 인터넷에도 열어요."),
  OV_FIELD(webDirect, Defaulted, "공유기 포트 포워딩으로 밖에서 웹 패널을 쓰기로 했어요. 암호화가 없는 길이에요."),
  OV_FIELD(webAccounts, Defaulted, "웹 패널 계정들. 계정이 하나도 없으면 웹 패널은 보기만 할 수 있어요."))

OV_DEFINE_RECORD(ov::WebAccountView, "화면에 보이는 계정. 비밀번호 해시는 보내지 않아요.",
  OV_FIELD(name, Required, ""),
  OV_FIELD(role, Required, ""),
  OV_FIELD(servers, Required, ""))

OV_DEFINE_RECORD(ov::WebPanelView, "휴대폰에서 쓰는 웹 화면의 지금 상태. 켜져 있으면 열 주소가 함께 와요.",
  OV_FIELD(on, Required, ""),
  OV_FIELD(port, Required, ""),
  OV_FIELD(key, Required, "주소와 함께 쓰는 키. 패널이 꺼져 있으면 비어 있어요."),
  OV_FIELD(address, Required, "같은 네트워크의 다른 기기에서 열 주소."),
  OV_FIELD(tunnel, Required, "집 밖에서 들어오게 하는 터널이 지금 돌고 있어요."),
  OV_FIELD(tunnelAddress, Required, "터널로 열린 주소. 터널이 꺼져 있으면 비어 있어요."),
  OV_FIELD(wantOutside, Required,
           "지난번에 외부 공개를 켜 두었어요. 터널이 도는지와는 달라요: 패널이 꺼지면 터널도 꺼지지만, "
           "다음에 켤 때 다시 묻지 않도록 이 선택을 기억해요."),
  OV_FIELD(accounts, Required, "웹 계정 수. 0이면 보기만 할 수 있어요."),
  OV_FIELD(viewers, Required,
           "지금 웹 패널을 보고 있는 브라우저 수예요. 열린 페이지는 이벤트를 쉬지 않고 물어서, 35초 안에 물은 "
           "세션만 세요. 패널이 꺼져 있으면 0이에요."),
  OV_FIELD(direct, Required,
           "포트 포워딩으로 밖에서 쓰기로 한 선택(webDirect). 앱은 포트를 열지 않아요: 패널은 늘 0.0.0.0에서 "
           "듣기 때문에 공유기에서 포트를 넘기면 밖에서도 열려요."))

OV_DEFINE_RECORD(ov::ImportSummary, "",
  OV_FIELD(instances, Required, ""),
  OV_FIELD(bookmarks, Required, ""),
  OV_FIELD(skipped, Required, ""))
