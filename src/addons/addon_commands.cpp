// The rows of the add-on area in the command table.
#include "addons/addon_adding.hpp"
#include "addons/addon_files.hpp"
#include "addons/companion.hpp"
#include "addons/pending_queue.hpp"
#include "commands/define.hpp"

namespace ov {

void register_addon_commands(Registry& r) {
  using namespace addons;
  define<&add_addon_upload>(r, {29, "add_addon_upload", CommandKind::Async, {"id", "files"},
      "브라우저가 올린 jar를 서버 코어가 읽는 mods나 plugins 폴더에 넣어요. 올린 파일은 끝나면 치워요.", true,
      WebList::Server, "id"});
  define<&addon_status>(r, {102, "addon_status", CommandKind::Async, {"id"},
      "기록 애드온을 이 서버에 넣을 수 있는지, 넣었다면 어느 빌드인지, 새 빌드가 있는지를 한 번에 알려줘요. "
      "넣을 수 없으면 까닭을 완성된 문장으로 줘요: 화면이 같은 판단을 되풀이하지 않게요.",
      true, WebList::Read});
  define<&install_addon>(r, {103, "install_addon", CommandKind::Async, {"id"},
      "앱에 담긴 기록 애드온 빌드를 서버의 plugins나 mods 폴더에 복사해요. 사용자 컴퓨터에서 만드는 것은 "
      "없어요: 빌드는 설치할 때 이미 함께 들어 있어요.",
      true, WebList::Server, "id"});
  define<&add_addon_files>(r, {104, "add_addon_files", CommandKind::Async, {"id", "paths"},
      "손으로 고른 jar를 서버의 plugins나 mods 폴더에 넣어요. 끌어 놓기와 파일 고르기가 모두 여기로 와요: 두 "
      "길로 나누면 한쪽에만 잘못이 숨어들거든요. 폴더는 코어가 정해요: 모드 서버의 plugins에 넣은 jar는 읽히지 "
      "않아 아무 일도 없던 것처럼 보여요.",
      true});
  define<&remove_addon>(r, {105, "remove_addon", CommandKind::Async, {"id"},
      "기록 애드온 파일만 지우고 지금까지 기록한 파일은 그대로 둬요.", true, WebList::Server, "id"});
  define<&scan_addons>(r, {125, "scan_addons", CommandKind::Async, {"id"},
      "서버에 든 모드와 플러그인을 jar 안에 적힌 이름, 버전, 그림과 함께 돌려줘요. 인터넷에는 묻지 않아요.", true,
      WebList::Read});
  define<&toggle_addon>(r, {126, "toggle_addon", CommandKind::Async, {"id", "file_name", "kind"},
      "애드온 하나를 파일 이름을 바꿔 끄거나 켜고, 이제 목록에 보일 이름을 돌려줘요.", true, WebList::Server, "id"});
  define<&delete_addon>(r, {127, "delete_addon", CommandKind::Async, {"id", "file_name", "kind"},
      "애드온 하나를 지우는 대신 서버의 휴지통으로 옮겨요. 휴지통에서 되돌릴 수 있어요.", true, WebList::Server,
      "id"});
  define<&list_pending_addons>(r, {147, "list_pending_addons", CommandKind::Sync, {"id"},
      "다음 시작을 기다리는 것들이에요.", true, WebList::Read});
  define<&cancel_pending_addon>(r, {148, "cancel_pending_addon", CommandKind::Sync, {"id", "entry_id"},
      "기다리는 것 하나를 물러요.", true, WebList::Server, "id"});
}

}  // namespace ov
