// The rows of the add-on area in the command table.
#include "addons/addon_adding.hpp"
#include "addons/addon_catalog.hpp"
#include "addons/addon_files.hpp"
#include "addons/addon_inspect.hpp"
#include "addons/addon_updates.hpp"
#include "addons/companion.hpp"
#include "addons/modrinth_install.hpp"
#include "addons/pending_queue.hpp"
#include "commands/define.hpp"

namespace ov {

// Each row ties a handler to its command name. The names in braces follow the handler's own
// parameters in order, with `App&` left out: toggle_addon(app, id, file_name, kind) is listed as
// id, file_name, kind. Reordering parameters in a handler therefore means reordering them here
// too. Rows marked WebList::Server also pass "id" after it, while WebList::Read rows end there;
// keep that pairing when adding a row.
void register_addon_commands(Registry& r) {
  using namespace addons;
  define<&enrich_addons>(r, {12, "enrich_addons", CommandKind::Async, {"id"},
      "설치된 모드를 Modrinth에서 찾아 정식 이름과 그림을 받아 와요. 목록은 jar만 읽고 먼저 보여 주고, 이것은 "
      "나중에 덧붙여요. 인터넷이 없으면 빈 목록이 오고 화면은 jar에서 읽은 것을 그대로 둬요.",
      true, WebList::Read});
  // BodySize comes last in the row, so the fields before it, which the other rows leave out, have
  // to be written here just to reach it.
  define<&add_addon_upload>(r, {29, "add_addon_upload", CommandKind::Async, {"id", "files"},
      "브라우저가 올린 jar를 서버 코어가 읽는 mods나 plugins 폴더에 넣어요. 올린 파일은 끝나면 치워요.", true,
      WebList::Server, "id", {}, false, nullptr, BodySize::Large});
  define<&addon_status>(r, {102, "addon_status", CommandKind::Async, {"id"},
      "기록 애드온을 이 서버에 넣을 수 있는지, 넣었다면 어느 빌드인지, 새 빌드가 있는지를 한 번에 알려줘요. "
      "넣을 수 없으면 까닭을 완성된 문장으로 줘요: 화면이 같은 판단을 되풀이하지 않게요.",
      true, WebList::Read});
  define<&install_addon>(r, {103, "install_addon", CommandKind::Async, {"id"},
      "앱에 담긴 기록 애드온 빌드를 서버의 plugins나 mods 폴더에 복사해요. 사용자 컴퓨터에서 만드는 것은 "
      "없어요: 빌드는 설치할 때 이미 함께 들어 있어요.",
      true, WebList::Server, "id"});
  // This row names no WebList and no trailing "id", unlike the rest of the table. It takes
  // `paths`, whereas jars coming from a browser go through add_addon_upload, which takes `files`.
  define<&add_addon_files>(r, {104, "add_addon_files", CommandKind::Async, {"id", "paths"},
      "손으로 고른 jar를 서버의 plugins나 mods 폴더에 넣어요. 끌어 놓기와 파일 고르기가 모두 여기로 와요: 두 "
      "길로 나누면 한쪽에만 잘못이 숨어들거든요. 폴더는 코어가 정해요: 모드 서버의 plugins에 넣은 jar는 읽히지 "
      "않아 아무 일도 없던 것처럼 보여요.",
      true});
  // Not to be confused with delete_addon: this one takes only the server id and concerns the
  // recording add-on, while delete_addon takes the name and kind of a listed file.
  define<&remove_addon>(r, {105, "remove_addon", CommandKind::Async, {"id"},
      "기록 애드온 파일만 지우고 지금까지 기록한 파일은 그대로 둬요.", true, WebList::Server, "id"});
  define<&install_modrinth>(r, {116, "install_modrinth", CommandKind::Sync,
      {"id", "project_id", "project_type", "version_id"}, "", true, WebList::Server, "id"});
  // How much a row carries depends on the server. Only a local server other than Pumpkin has its
  // jars opened; for Pumpkin, SSH and panel servers the rows are built from file names alone,
  // without version or icon.
  define<&scan_addons>(r, {125, "scan_addons", CommandKind::Async, {"id"},
      "서버에 든 모드와 플러그인을 jar 안에 적힌 이름, 버전, 그림과 함께 돌려줘요. 인터넷에는 묻지 않아요.", true,
      WebList::Read});
  // The returned name replaces the one passed in: after "a.jar" becomes "a.jar.disabled", the next
  // toggle or delete must send the new name.
  define<&toggle_addon>(r, {126, "toggle_addon", CommandKind::Async, {"id", "file_name", "kind"},
      "애드온 하나를 파일 이름을 바꿔 끄거나 켜고, 이제 목록에 보일 이름을 돌려줘요.", true, WebList::Server, "id"});
  define<&delete_addon>(r, {127, "delete_addon", CommandKind::Async, {"id", "file_name", "kind"},
      "애드온 하나를 지우는 대신 서버의 휴지통으로 옮겨요. 휴지통에서 되돌릴 수 있어요.", true, WebList::Server,
      "id"});
  // Only `id` and `query` are required; the handler takes the other five as optionals, so leaving
  // one out is different from sending it empty.
  define<&search_addon_catalog>(r, {143, "search_addon_catalog", CommandKind::Sync,
      {"id", "query", "page", "categories", "environment", "versions", "loader"},
      "Modrinth에서만 찾아요. `versions`는 결과가 하나라도 지원해야 할 마인크래프트 버전들이에요: 없으면 이 서버의 "
      "버전, 빈 목록이면 버전을 따지지 않아요. `loader`가 비어 있으면 이 서버의 코어를, \"all\"이면 로더를 "
      "따지지 않아요.",
      true, WebList::Read});
  define<&inspect_addons>(r, {144, "inspect_addons", CommandKind::Async, {"id"},
      "설치된 모드·플러그인을 훑고, 어떤 프로젝트인지 알아내고, 충돌을 찾아요.", true, WebList::Read});
  define<&check_addon_updates>(r, {145, "check_addon_updates", CommandKind::Async, {"id"},
      "설치된 것 중 새 버전이 나온 것을 찾아요.", true, WebList::Read});
  define<&apply_addon_updates>(r, {146, "apply_addon_updates", CommandKind::Async, {"id", "file_names"},
      "업데이트를 적용해요. 이전 jar는 되돌릴 수 있게 보관해요.", true, WebList::Server, "id"});
  define<&list_pending_addons>(r, {147, "list_pending_addons", CommandKind::Sync, {"id"},
      "다음 시작을 기다리는 것들이에요.", true, WebList::Read});
  // The entry is picked by `entry_id`, not by a file name as in the toggle and delete rows.
  define<&cancel_pending_addon>(r, {148, "cancel_pending_addon", CommandKind::Sync, {"id", "entry_id"},
      "기다리는 것 하나를 물러요.", true, WebList::Server, "id"});
  define<&list_addon_rollbacks>(r, {149, "list_addon_rollbacks", CommandKind::Sync, {"id"},
      "되돌릴 수 있는 이전 jar 목록이에요.", true, WebList::Read});
  define<&rollback_addon_update>(r, {150, "rollback_addon_update", CommandKind::Sync, {"id", "stored_name"},
      "보관해 둔 이전 jar로 되돌려요.", true, WebList::Server, "id"});
  define<&plan_addon_install>(r, {151, "plan_addon_install", CommandKind::Sync, {"id", "project_id", "installed"},
      "설치 전에 함께 필요한 것이 무엇인지 미리 봐요.", true, WebList::Read});
  define<&install_addon_with_dependencies>(r, {152, "install_addon_with_dependencies", CommandKind::Sync,
      {"id", "project_id", "dependencies", "installed"},
      "본체와, 사용자가 고른 의존성만 함께 설치해요. `dependencies`는 화면이 `plan_addon_install`의 보고에서 고른 "
      "프로젝트 id들이에요. 여기서 스스로 더하는 것은 없어요: 대화 상자에서 사용자가 끈 것을 몰래 더하면 고른 "
      "뜻이 없어지거든요.",
      true, WebList::Server, "id"});
}

}  // namespace ov
