// Commands of the audit log and of the settings export and import.
#include "commands/define.hpp"
#include "servers/server_audit.hpp"
#include "servers/settings_transfer.hpp"

namespace ov {

void register_journal_commands(Registry& r) {
  define<&list_audit_entries>(r, {74, "list_audit_entries", CommandKind::Sync, {"id"},
      "", true, WebList::Read});
  define<&export_settings>(r, {163, "export_settings", CommandKind::Sync, {"target"},
      "앱 설정을 파일 하나로 내보내요. 서버 파일이나 비밀 값은 담기지 않아요."});
  define<&import_settings>(r, {164, "import_settings", CommandKind::Sync, {"source"},
      "내보낸 설정을 되살려요. 폴더가 실제로 있는 서버만 등록해요."});
}

}  // namespace ov
