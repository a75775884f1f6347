/*
 * Registers the modpack commands, and the two catalogue lookups beside them, with the command
 * registry. Three of them go through small adapters here, which hand the create and export code
 * the functions it needs from Modrinth: the download of a pack and the lookup of addresses by
 * hash. That code takes them as parameters and so does not depend on the network itself.
 */
#include "catalog/project_pages.hpp"
#include "commands/define.hpp"
#include "modpacks/cfpack.hpp"
#include "modpacks/modpack_create.hpp"
#include "modpacks/modrinth_packs.hpp"
#include "modpacks/mrpack_export.hpp"
#include "modpacks/mrpack_import.hpp"
#include "modpacks/pack_archive.hpp"

namespace ov {
namespace {

// The download runs only when the input has no path. The lambda holds app and caller by reference,
// so it must not be kept beyond this call.
Result<InstanceView> create_from_modpack(App& app, const Caller& caller, ModpackCreateInput input) {
  return modpacks::create_server_from_pack(app, caller, input, [&](const std::string& project_id) {
    return modpacks::download_modpack(app, caller, project_id);
  });
}

// The result is the count of enabled add-ons, not of bytes written.
Result<usize> export_mrpack(App& app, std::string id, std::string target) {
  auto written = modpacks::export_mrpack_to(app, id, target, modpacks::modrinth_urls_by_hash);
  if (!written) return fail(written.error());
  return usize{*written};
}

Result<Handed> export_mrpack_download(App& app, std::string id) {
  return modpacks::export_mrpack_handed(app, id, modpacks::modrinth_urls_by_hash);
}

}  // namespace

// The names in braces are the arguments in the order the function takes them, with app and caller
// left out: import_cfpack(app, caller, id, path) lists "id" and "path". Renaming or reordering a
// parameter means changing both places.
void register_modpack_commands(Registry& r) {
  using namespace modpacks;
  define<&catalog::list_addon_versions>(r, {117, "list_addon_versions", CommandKind::Sync, {"id", "project_id", "project_type"},
      "이 모드가 낸 버전을 모두 가져와요. 다른 버전으로 바꿀 때 써요.", true, WebList::Read});
  define<&catalog::modrinth_project_detail>(r, {118, "modrinth_project_detail", CommandKind::Sync, {"project_id"},
      "Modrinth 프로젝트 하나의 페이지를 가져와요. 본문은 걸러 낸 HTML이에요. 구성원은 따로 묻고, 그 요청이 "
      "실패해도 나머지는 돌려줘요.",
      true, WebList::Read});
  define<&preview_mrpack>(r, {119, "preview_mrpack", CommandKind::Sync, {"path"},
      "모드팩이 받을 파일마다 경로, 어느 쪽에서 쓰는지, 받을 주소 수를 보여 줘요. 아무것도 쓰지 않아요.", true,
      WebList::Server});
  define<&search_modpacks>(r, {120, "search_modpacks", CommandKind::Sync, {"query", "page"},
      "Modrinth에서 모드팩을 찾아요. 서버는 받지 않아요: 팩이 요구하는 버전과 로더는 받은 뒤 화면이 서버와 "
      "견줘요. server_side로 거르지도 않아요: 거의 모든 모드팩이 unsupported나 unknown으로 적혀 있어 목록이 "
      "비어 버려요.",
      true, WebList::Server});
  define<&download_modpack>(r, {121, "download_modpack", CommandKind::Sync, {"project_id"},
      "고른 모드팩의 가장 새 `.mrpack`을 받고 어디 두었는지 알려줘요. 받기만 해요: 그다음은 고른 파일과 같은 "
      "길(`preview_mrpack`, `import_mrpack`)이에요.",
      true, WebList::Server});
  define<&preview_cfpack>(r, {122, "preview_cfpack", CommandKind::Sync, {"path"},
      "CurseForge 모드팩 zip 안을 봅니다. 파일을 건드리지 않습니다.", true, WebList::Server});
  define<&import_cfpack>(r, {123, "import_cfpack", CommandKind::Sync, {"id", "path"},
      "CurseForge 모드팩의 설정 묶음을 서버에 풀고, 받을 목록을 남깁니다.\n\n"
      "**모드 파일은 받지 않습니다.** 까닭은 [`cfpack`] 맨 위에 적어 두었습니다.",
      true, WebList::Server, "id"});
  // Takes one object, so the server's id is given as the member "input.id" and not as a plain
  // "id". It is the only Async command of this group.
  define<&import_mrpack>(r, {124, "import_mrpack", CommandKind::Async, {"input"},
      "`.mrpack`을 서버에 넣습니다.\n\n"
      "**SSH 서버는 이 컴퓨터가 받고**(인터넷이 여기가 빠르고 해시를 여기서 맞춤) 빈 폴더에\n"
      "모은 뒤 SFTP로 올립니다. 모드 설치(2026-09-24)와 같은 길입니다.",
      true, WebList::Server, "input.id"});
  // Writes to a path on this machine, unlike the next command, which returns the pack to the
  // browser; no web listing is stated for it.
  define<&export_mrpack>(r, {161, "export_mrpack", CommandKind::Sync, {"id", "target"},
      "설치된 모드를 `.mrpack`으로 내보냅니다.\n\n"
      "Modrinth에서 찾은 모드는 내려받기 주소로 적고, 못 찾은 모드는 파일째 넣습니다."});
  define<&export_mrpack_download>(r, {162, "export_mrpack_download", CommandKind::Sync, {"id"},
      "모드팩을 만들어 브라우저에 건네요. 브라우저에는 저장 자리를 묻는 창이 없어서 잠깐 만들어 통째로 건네고, "
      "만든 파일은 지워요.",
      true, WebList::Server, "id"});
  // There is no server yet when this runs, so no id argument is named.
  define<&create_from_modpack>(r, {222, "create_from_modpack", CommandKind::Sync, {"input"},
      "모드팩 하나로 서버를 만들어요. 팩이 적은 코어와 버전으로 서버를 만들고 모드와 설정을 넣어요. 모드를 넣지 "
      "못하면 서버를 다시 지워요.",
      true, WebList::Admin});
}

}  // namespace ov
