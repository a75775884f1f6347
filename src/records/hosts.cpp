/*
 * Describes hosts, panels and Claude accounts for JSON, and holds the small rules that read them.
 * The host view records flatten the stored host beside flags that say whether a secret or key
 * exists, so the secret itself has no field to travel in. For Claude, claude_accounts_view lists
 * the accounts and leaves the choice of the current one to claude_account_of, so both give the
 * same answer for a server. The functions only read what they are given and change no store.
 */
#include "records/hosts.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "json/types.hpp"

namespace ov {

// The match is exact and case-sensitive: "Password", "password " and an empty value all give
// false.
bool logs_in_by_password(const SshHost& host) { return host.auth == "password"; }

// Tests only that some text is there. It neither checks the "SHA256:" form nor compares the value
// with the key a host presents, so that comparison belongs to the code that connects.
bool fingerprint_confirmed(const SshHost& host) { return !trim(host.fingerprint).empty(); }

// Checks the mapped id against the account list before using it, so a mapping left behind by a
// removed account does no harm: if the server maps to "acct5" and the store holds only "acct7",
// the result is "default". The stale mapping itself stays in the store.
std::string claude_account_of(const claude::Store& store, std::string_view server_id) {
  // The map compares plain std::string keys, so the view has to be copied into one for the lookup.
  auto it = store.servers.find(std::string(server_id));
  // The end test must stay first, because the lambda reads through `it`.
  if (it != store.servers.end() &&
      std::ranges::any_of(store.accounts, [&](const claude::Stored& a) { return a.id == it->second; }))
    return it->second;
  // Reached both by a server with no mapping and by one whose account is gone.
  return std::string(kDefaultClaudeAccount);
}

// Calls `logged_in` once for each row, in list order, before returning. It must hold a callable,
// since an empty std::function throws when called. The rows own copies of the ids and names, so
// the view may outlive the store.
ClaudeAccounts claude_accounts_view(const claude::Store& store, std::string_view server_id,
                                    const std::function<bool(std::string_view id)>& logged_in) {
  ClaudeAccounts view;
  // The store does not hold the built-in account, so its row is added by hand. The list therefore
  // has a row even when the store is empty.
  view.accounts.push_back({std::string(kDefaultClaudeAccount), std::string(kDefaultClaudeAccountName),
                           logged_in(kDefaultClaudeAccount)});
  for (const claude::Stored& account : store.accounts)
    view.accounts.push_back({account.id, account.name, logged_in(account.id)});
  // This id has a row above in either case: a mapped account is returned only if the store lists
  // it, and the fallback is the first row.
  view.current = claude_account_of(store, server_id);
  return view;
}

}  // namespace ov

// Defaulted keys may be missing from the file. A missing `auth` stays empty, which
// logs_in_by_password reads as a key login, and a missing `fingerprint` leaves the host
// unconfirmed for fingerprint_confirmed.
OV_DEFINE_RECORD(ov::SshHost, "등록된 SSH 호스트. 비밀은 ssh-secrets.json에 따로 둬요.",
  OV_FIELD(id, Required, "호스트 id. 이 호스트의 서버는 remoteHost에 이 값을 적어요."),
  OV_FIELD(name, Required, "알아보기 쉬운 이름(예: \"거실 우분투\")."),
  OV_FIELD(address, Required, "호스트 이름 또는 IP 주소."),
  OV_FIELD(port, Defaulted, "SSH 포트. 없으면 22예요."),
  OV_FIELD(username, Required, "로그인 이름."),
  OV_FIELD(auth, Defaulted, "\"key\" 또는 \"password\". 정확히 \"password\"일 때만 비밀번호로 로그인하고, 나머지는 키 파일이에요."),
  OV_FIELD(keyPath, Defaulted, "키로 로그인할 때 쓰는 개인 키 파일."),
  OV_FIELD(fingerprint, Defaulted,
           "등록할 때 사람이 확인한 호스트 키 지문(\"SHA256:\" 꼴). 비어 있으면 확인하지 않은 호스트라 접속하지 않아요."),
  OV_FIELD(root, Defaulted, "호스트에서 서버들이 있는 폴더. 그 안의 폴더 하나가 서버 하나예요. 비어 있으면 로그인 계정의 홈이에요."))

OV_DEFINE_RECORD(ov::SshHostView, "화면에 보내는 SSH 호스트. 비밀은 보내지 않고 있는지만 알려요.",
  OV_FIELD(host, Required, "", ov::json::kFlatten),
  OV_FIELD(hasSecret, Required, "ssh-secrets.json에 이 호스트의 비밀이 저장돼 있어요."))

OV_DEFINE_RECORD(ov::HostKey, "등록하기 전에 보여 주는 호스트 키 지문.",
  OV_FIELD(algorithm, Required, "키 종류(예: ssh-ed25519)."),
  OV_FIELD(fingerprint, Required, "\"SHA256:\"과 다이제스트. OpenSSH 도구가 찍는 꼴이라 호스트에서 직접 비교할 수 있어요."),
  OV_FIELD(changed, Required, "이미 등록된 호스트인데 저장된 지문과 달라요."))

OV_DEFINE_RECORD(ov::FoundServer, "호스트에서 돌고 있는 Java 서버 프로세스 하나.",
  OV_FIELD(pid, Required, "프로세스 id."),
  OV_FIELD(user, Required, "프로세스를 돌리는 계정."),
  OV_FIELD(folder, Required, "서버 폴더(프로세스의 작업 폴더). 다른 계정 것이라 읽을 수 없으면 비어 있어요."),
  OV_FIELD(command, Required, "프로세스의 명령줄."))

OV_DEFINE_RECORD(ov::BoxInfo, "SSH 호스트를 한 번 둘러본 결과.",
  OV_FIELD(os, Required, "시스템 이름(예: Ubuntu 26.04 LTS). 못 읽으면 커널 이름과 릴리스예요."),
  OV_FIELD(java, Required, "Java 버전 줄. Java가 없으면 비어 있어요."),
  OV_FIELD(screen, Required, "screen이 깔려 있어요(서버를 켜고 끄고 콘솔에 입력하는 데 필요해요)."),
  OV_FIELD(tmux, Required, "tmux가 깔려 있어요."),
  OV_FIELD(servers, Required, "지금 돌고 있는 것으로 보이는 마인크래프트 서버들."),
  OV_FIELD(sftpError, Defaulted, "SFTP를 열 수 없으면 그 까닭이에요(파일 작업이 안 돼요). 되면 비어 있어요."),
  OV_FIELD(missingTools, Defaulted, "앱이 호스트에서 쓰는 도구 가운데 없는 것들(\"stat -c\"처럼 옵션이 없는 것도). 다 있으면 비어 있어요."))

OV_DEFINE_RECORD(ov::RemoteEntry, "SSH 호스트의 폴더 고르기 목록의 한 줄.",
  OV_FIELD(name, Required, "항목 이름."),
  OV_FIELD(path, Required, "호스트에서의 전체 경로."),
  OV_FIELD(directory, Required, "폴더예요."),
  OV_FIELD(looksLikeServer, Required, "server.properties가 있어 서버 폴더로 보여요."))

OV_DEFINE_RECORD(ov::Detected, "서버 폴더의 파일로 알아낸 서버 정보.",
  OV_FIELD(core, Required, "알아낸 서버 코어."),
  OV_FIELD(version, Required, "마인크래프트 버전. 알아내지 못하면 비어 있어요."),
  OV_FIELD(port, Required, "서버 포트."),
  OV_FIELD(jar, Required, "찾은 서버 jar의 파일 이름(경로 아님)."))

OV_DEFINE_RECORD(ov::FoundFolder, "호스트의 서버 위치 아래에서 찾은 서버 하나.",
  OV_FIELD(name, Required, "폴더 이름. 서버 이름으로도 써요."),
  OV_FIELD(path, Required, "호스트에서의 폴더 경로."),
  OV_FIELD(found, Required, "", ov::json::kFlatten))

OV_DEFINE_ENUM(ov::PanelRole, "PanelRole", "user", "admin")

OV_DEFINE_RECORD(ov::PanelHost, "등록된 게임 서버 패널. 키는 panel-secrets.json에 따로 둬요.",
  OV_FIELD(id, Required, "패널 id. 이 패널의 서버는 panelHost에 이 값을 적어요."),
  OV_FIELD(name, Required, "알아보기 쉬운 이름(예: \"우리 패널\")."),
  OV_FIELD(url, Required, "패널의 기본 주소. 끝의 슬래시 없이 둬요."),
  OV_FIELD(role, Defaulted,
           "\"admin\"이면 패널의 서버를 모두 보고 새로 만들 수 있어요. 예전 파일에는 없어서 할 수 있는 것이 적은 \"user\"로 읽어요."),
  OV_FIELD(hidden, Defaulted,
           "사용자가 목록에서 뺀 패널 서버들의 짧은 id. 자동 동기화가 다시 넣지 않아요."))

OV_DEFINE_RECORD(ov::PanelHostView, "화면에 보내는 패널 호스트. 키는 보내지 않고 있는지만 알려요.",
  OV_FIELD(host, Required, "", ov::json::kFlatten),
  OV_FIELD(hasKey, Required, "계정 API 키가 저장돼 있어요(켜기, 끄기, 콘솔에 필요해요)."),
  OV_FIELD(hasAppKey, Required, "Application API 키가 저장돼 있어요(관리자: 전체 서버 목록과 서버 만들기)."))

OV_DEFINE_RECORD(ov::claude::Stored, "사용자가 더한 Claude 계정 하나.",
  OV_FIELD(id, Required, "계정 id: \"acct\"와 만든 시각(밀리초)."),
  OV_FIELD(name, Required, "보여 줄 이름."))

OV_DEFINE_RECORD(ov::claude::Store, "claude-accounts.json 전체. 기본 계정은 저장하지 않아요.",
  OV_FIELD(accounts, Defaulted, "더한 계정들, 더한 순서대로."),
  OV_FIELD(servers, Defaulted, "서버 id에서 계정 id로. 없거나 없는 계정을 가리키면 기본 계정을 써요."))

OV_DEFINE_RECORD(ov::ClaudeAccount, "화면에 보여 줄 계정 하나.",
  OV_FIELD(id, Required, "계정 id. 기본 계정은 \"default\"예요."),
  OV_FIELD(name, Required, "보여 줄 이름."),
  OV_FIELD(loggedIn, Required, "로그인해 둔 것이 있는지(`.credentials.json`)."))

OV_DEFINE_RECORD(ov::ClaudeAccounts, "Claude 계정들과 이 서버가 쓰는 계정.",
  OV_FIELD(accounts, Required, "기본 계정이 먼저, 그다음 더한 계정들."),
  OV_FIELD(current, Required, "이 서버가 쓰는 계정 id."))

OV_DEFINE_RECORD(ov::ClaudeInfo, "한 서버의 Claude 칸이 처음 그릴 때 보는 것입니다.",
  OV_FIELD(path, Required, "찾은 `claude`의 자리입니다. 없으면 빈 글."),
  OV_FIELD(workspace, Required, "이 서버의 에이전트 폴더입니다."),
  OV_FIELD(live, Required, "지금 살아 있는 이 서버의 세션입니다. 없으면 빈 글."),
  OV_FIELD(history, Required, "이어 갈 지난 대화가 있는지입니다."))

OV_DEFINE_RECORD(ov::ChatState, "칸에 들어올 때 보는 지금 상태입니다.",
  OV_FIELD(id, Required, "살아 있는 대화 id(없으면 빈 글)."),
  OV_FIELD(pending, Required, "아직 답하지 않은 허락 묻기들(JSON 글)."))
