// The rows of the two-pane file tab and of the servers sent to SSH hosts in
// the command table.
#include "commands/define.hpp"
#include "transfer/pane_commands.hpp"
#include "transfer/panes.hpp"
#include "transfer/ssh_server_upload.hpp"

namespace ov {

void register_transfer_commands(Registry& r) {
  define<&sftp_list>(r, {173, "sftp_list", CommandKind::Async, {"side", "path"},
      "The listing of one side of the two-pane file tab; the command is not on the web allow list.", false});
  define<&sftp_make_dir>(r, {197, "sftp_make_dir", CommandKind::Async, {"side", "dir", "name"}, "", false});
  define<&sftp_rename>(r, {198, "sftp_rename", CommandKind::Async, {"side", "dir", "from", "to"}, "", false});
  define<&sftp_delete>(r, {199, "sftp_delete", CommandKind::Async, {"side", "dir", "names"}, "", false});
  define<&sftp_transfer>(r, {200, "sftp_transfer", CommandKind::Async,
      {"job", "from", "from_dir", "names", "to", "to_dir"},
      "Moves the chosen items; progress arrives as the `sftp-progress` event, and at the end the call returns a "
      "summary.", false});
  define<&sftp_cancel>(r, {201, "sftp_cancel", CommandKind::Sync, {"job"}, "", false, WebList::None, "", "", true});
  define<&import_remote_archive>(r, {210, "import_remote_archive", CommandKind::Async, {"host_id", "archive_path", "name"},
      "zip 하나를 SSH 호스트로 올려 새 서버로 등록해요. 호스트가 풀고, 서버는 서버 위치 아래에 주어진 이름(없으면 zip "
      "이름)으로 들어가요. 앱에서만 돼요."});
  define<&upload_instance_to_host>(r, {211, "upload_instance_to_host", CommandKind::Async, {"id", "host_id"},
      "이 컴퓨터의 서버를 통째로(월드와 모드까지) SSH 호스트로 복사해요. 백업처럼 묶어 보내고 호스트에서 풀어요. 이 "
      "컴퓨터의 서버는 그대로예요."});
}

}  // namespace ov
