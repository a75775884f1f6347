// The rows of the SSH host registry and the host commands in the command table.
#include "commands/define.hpp"
#include "ssh/discovery.hpp"
#include "ssh/host_commands.hpp"
#include "ssh/host_store.hpp"

namespace ov {

// Each define ties the function given as its template argument to one row: a number, the name,
// whether it runs Sync or Async, the argument names and a description. Going by the descriptions,
// a new host passes through probe_ssh_host, save_ssh_host and ensure_ssh_root in that order;
// scan_remote_servers then finds its server folders and import_remote_instance takes them in one
// at a time.
void register_ssh_commands(Registry& r) {
  define<&list_ssh_hosts>(r, {206, "list_ssh_hosts", CommandKind::Sync, {},
      "등록된 SSH 호스트들이에요. 비밀은 보내지 않고 저장돼 있는지만 알려요. 웹 허용 목록에 없어요: 웹의 "
      "매니저가 다른 컴퓨터를 등록하거나 비밀을 바꾸면 안 되니까요."});
  define<&browse_remote_dir>(r, {207, "browse_remote_dir", CommandKind::Async, {"host_id", "path"},
      "SSH로 닿는 컴퓨터의 폴더를 보여 줘요(폴더 고르기). path가 비면 홈 폴더에서 시작해요."});
  define<&scan_remote_servers>(r, {208, "scan_remote_servers", CommandKind::Async, {"host_id"},
      "서버 위치 바로 아래에서 서버 폴더를 찾기만 해요. 등록은 화면이 import_remote_instance로 하나씩 해요."});
  define<&import_remote_instance>(r, {209, "import_remote_instance", CommandKind::Async, {"host_id", "folder"},
      "SSH 호스트의 폴더를 서버 목록에 올려요. 파일은 옮기지 않고 경로만 적어요."});
  define<&probe_ssh_host>(r, {212, "probe_ssh_host", CommandKind::Async, {"address", "port"},
      "등록하기 전에 호스트 키 지문만 가져와요. 사용자 이름도 비밀번호도 보내지 않아요. 화면은 이 지문을 "
      "보여 주고, 사람이 호스트에서 \"ssh-keygen -lf /etc/ssh/ssh_host_ed25519_key.pub\"로 같은지 확인해요."});
  // The list row tells just whether a secret is stored, so a screen that edits a host has none to
  // send back: it passes null to keep it, since an empty string would erase it.
  define<&save_ssh_host>(r, {213, "save_ssh_host", CommandKind::Sync, {"host", "secret"},
      "SSH 호스트를 등록하거나 고쳐요. secret을 빼면(null) 저장된 비밀을 그대로 두고, 빈 글이면 지워요."});
  define<&ensure_ssh_root>(r, {214, "ensure_ssh_root", CommandKind::Async, {"host_id"},
      "호스트의 서버 위치를 알려 줘요. 정해지지 않았으면 홈 폴더 아래에 drovank 폴더를 만들어 서버 위치로 "
      "삼아요(새 연결을 저장한 바로 뒤에 불러요)."});
  define<&delete_ssh_host>(r, {215, "delete_ssh_host", CommandKind::Sync, {"id"},
      "등록을 지우고, 저장된 비밀과 열어 둔 연결도 지워요. 그 호스트의 서버들은 목록에서만 빠지고 파일은 "
      "호스트에 그대로 있어요. 목록에서 뺀 서버 수를 돌려줘요."});
  define<&test_ssh_host>(r, {216, "test_ssh_host", CommandKind::Async, {"id"},
      "정말 접속해서 무엇이 있는지 둘러봐요. 읽기만 해요."});
}

}  // namespace ov
