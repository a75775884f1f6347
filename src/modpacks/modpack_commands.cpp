#include "commands/define.hpp"
#include "modpacks/cfpack.hpp"
#include "modpacks/mrpack_import.hpp"
#include "modpacks/pack_archive.hpp"

namespace ov {

void register_modpack_commands(Registry& r) {
  using namespace modpacks;
  define<&preview_mrpack>(r, {119, "preview_mrpack", CommandKind::Sync, {"path"},
      "모드팩이 받을 파일마다 경로, 어느 쪽에서 쓰는지, 받을 주소 수를 보여 줘요. 아무것도 쓰지 않아요.", true,
      WebList::Server});
  define<&preview_cfpack>(r, {122, "preview_cfpack", CommandKind::Sync, {"path"},
      "CurseForge 모드팩 zip 안을 봅니다. 파일을 건드리지 않습니다.", true, WebList::Server});
  define<&import_cfpack>(r, {123, "import_cfpack", CommandKind::Sync, {"id", "path"},
      "CurseForge 모드팩의 설정 묶음을 서버에 풀고, 받을 목록을 남깁니다.\n\n"
      "**모드 파일은 받지 않습니다.** 까닭은 [`cfpack`] 맨 위에 적어 두었습니다.",
      true, WebList::Server, "id"});
  define<&import_mrpack>(r, {124, "import_mrpack", CommandKind::Async, {"input"},
      "`.mrpack`을 서버에 넣습니다.\n\n"
      "**SSH 서버는 이 컴퓨터가 받고**(인터넷이 여기가 빠르고 해시를 여기서 맞춤) 빈 폴더에\n"
      "모은 뒤 SFTP로 올립니다. 모드 설치(2026-09-24)와 같은 길입니다.",
      true, WebList::Server, "input.id"});
}

}  // namespace ov
