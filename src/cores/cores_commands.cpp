// The rows of the server cores and their builds in the command table.
#include "commands/define.hpp"
#include "cores/core_builds.hpp"
#include "cores/core_versions.hpp"
#include "cores/upgrade.hpp"
#include "cores/upgrade_history.hpp"

namespace ov {

void register_server_core_commands(Registry& r) {
  define<&cores::list_core_versions>(r, {18, "list_core_versions", CommandKind::Sync, {"core"},
      "고른 코어가 실제로 만들 수 있는 Minecraft 버전만 돌려줘요.", true, WebList::Read});
  define<&cores::list_core_builds>(r, {19, "list_core_builds", CommandKind::Sync, {"core", "version"},
      "이 코어가 이 Minecraft 버전에 내놓은 빌드들이에요. 빈 목록이면 고를 것이 없다는 뜻이에요(Vanilla와 "
      "Pumpkin은 버전이 곧 빌드예요).",
      true, WebList::Read});
  define<&cores::check_core_build>(r, {20, "check_core_build", CommandKind::Sync, {"id"},
      "이 서버가 코어의 낡은 빌드로 돌고 있는지 알려 줘요. 업그레이드 화면은 Minecraft 버전만 비교하는데, "
      "Paper 같은 코어는 `1.21.4` 한 버전 안에서도 빌드를 수백 개 내놓고 그 안에 고친 것(보안 수정도)이 "
      "들어 있어요. 빌드 목록은 서버를 만들 때만 쓰였어요. 앱은 새 빌드가 있다고 알리기만 하고 스스로 바꿔 "
      "끼우지 않아요. 사용자가 정해요.",
      true, WebList::Read});
  define<&cores::upgrade_instance>(r, {128, "upgrade_instance", CommandKind::Async, {"input"}, "", true, WebList::Admin});
  define<&cores::list_upgrade_history>(r, {129, "list_upgrade_history", CommandKind::Sync, {"id"}, "", true,
                                           WebList::Read});
  define<&cores::rollback_last_upgrade>(r, {130, "rollback_last_upgrade", CommandKind::Async, {"id"}, "", true,
                                            WebList::Admin});
}

}  // namespace ov
