/*
 * Turns one entry of a CurseForge manifest into a ModRef and gives the pack structs their record
 * definitions. manifest_mod_ref reads its keys through the reply helpers, so a key of the wrong
 * JSON kind acts like a missing one. Pack holds such ModRef rows in `mods`.
 */
#include "records/modpack.hpp"

#include "json/types.hpp"
#include "records/reply_fields.hpp"

OV_DEFINE_RECORD(ov::ModRef, "직접 받아야 하는 모드 하나.",
  OV_FIELD(project, Required, "CurseForge 프로젝트 id."),
  OV_FIELD(file, Required, "CurseForge 파일 id."),
  OV_FIELD(required, Required, "팩이 꼭 필요로 하는지."),
  OV_FIELD(url, Required, "사람이 열어 모드를 받을 수 있는 CurseForge 프로젝트 페이지."))

OV_DEFINE_RECORD(ov::Pack, "팩이 요구하는 것과 담고 있는 것.",
  OV_FIELD(name, Required, ""),
  OV_FIELD(version, Required, ""),
  OV_FIELD(author, Required, ""),
  OV_FIELD(gameVersion, Required, "팩이 요구하는 마인크래프트 버전."),
  OV_FIELD(loader, Required, "\"forge\", \"neoforge\", \"fabric\", \"quilt\" 가운데 하나. 팩이 어느 것도 적지 않으면 빈 글자예요."),
  OV_FIELD(loaderVersion, Required, ""),
  OV_FIELD(mods, Required, "직접 받아야 하는 모드."),
  OV_FIELD(overrideCount, Required, "팩의 \"overrides/\" 아래 파일 수."),
  OV_FIELD(bundledMods, Required, "팩의 \"overrides/mods\"에 이미 든 jar 수. 앱이 직접 넣어요."))

OV_DEFINE_RECORD(ov::CfImportResult, "CurseForge 모드팩을 넣은 뒤의 결과.",
  OV_FIELD(overrides, Required, "풀어 넣은 설정 파일 수."),
  OV_FIELD(left, Required, "손으로 받아야 하는 모드 수."),
  OV_FIELD(listPath, Required,
           "그 모드 목록을 적은 곳: 받을 파일 주소와 mods 폴더에 넣으라는 말을 담은 "
           "\"모드팩-직접-받을-목록.txt\" 파일이에요."))

namespace ov {

std::optional<ModRef> manifest_mod_ref(const json::Value& file) {
  auto project = reply::count(file, "projectID");
  auto file_id = reply::count(file, "fileID");
  // The test is for presence, not value: an id of 0 passes, while -1, 12.5 or the text "12" drops
  // the entry.
  if (!project || !file_id) return std::nullopt;
  std::string url(kCurseForgeSite);
  url += "/projects/";
  url += std::to_string(*project);
  // A `required` that is missing or not a boolean counts as true, although a default-built ModRef
  // has false. Project 42 gives a url ending in /projects/42.
  return ModRef{*project, *file_id, reply::flag(file, "required").value_or(true), std::move(url)};
}

}  // namespace ov
