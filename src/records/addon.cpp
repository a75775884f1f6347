/*
 * Describes the add-on records field by field for the record layer, and turns names and listing
 * lines into such data. The parsing functions at the end work on the text they are given and touch
 * neither files nor the network. Two of them answer unusable input with an empty optional rather
 * than an error, so a caller can skip a bad entry and go on with the next.
 */
#include "records/addon.hpp"

#include "base/text.hpp"
#include "json/types.hpp"
#include "records/reply_fields.hpp"
#include "records/text_case.hpp"

// In these lists a field is Optional exactly where its struct member is a std::optional, and
// Required otherwise. Keep the two in step when a member changes its type. JarHashLine has no
// list, as it is only the parsed form of a script's output.
OV_DEFINE_RECORD(ov::AddonEntry, "",
  OV_FIELD(fileName, Required, ""),
  OV_FIELD(name, Required, ""),
  OV_FIELD(kind, Required, ""),
  OV_FIELD(enabled, Required, ""),
  OV_FIELD(metadata, Required, ""),
  OV_FIELD(compatibility, Required, ""),
  OV_FIELD(version, Required, "jar 안에 적힌 버전."),
  OV_FIELD(icon, Optional, "jar 안의 그림(data:image/png;base64,…). 없으면 null이에요."))

OV_DEFINE_RECORD(ov::AddonCard, "모드 하나에 붙일 Modrinth 정보.",
  OV_FIELD(fileName, Required, ""),
  OV_FIELD(projectId, Required, "Modrinth 프로젝트 id. 다른 버전으로 바꿔 넣을 때 필요해요."),
  OV_FIELD(title, Required, ""),
  OV_FIELD(iconUrl, Optional, ""),
  OV_FIELD(compatibility, Required,
           "이 서버와 맞는지 화면용 한국어로. 맞으면 빈 글자, 서버 쪽이 \"unsupported\"면 \"클라이언트 전용\", "
           "그 밖에는 지원하는 것과 이 서버의 로더·버전 중 맞지 않는 것을 짧게 적어요."),
  OV_FIELD(warn, Required, "그대로 두면 서버에 문제가 되는지. 화면은 노랗게 칠해요. compatibility가 비어 있지 않을 때 true예요."))

OV_DEFINE_RECORD(ov::InstalledAddon, "",
  OV_FIELD(fileName, Required, ""),
  OV_FIELD(modId, Required, "jar에 적힌 고유 이름. 중복은 이것으로 찾아요."),
  OV_FIELD(displayName, Required, ""),
  OV_FIELD(version, Required, ""),
  OV_FIELD(enabled, Required, ""),
  OV_FIELD(sha512, Required, "파일의 SHA-512(16진수)."),
  OV_FIELD(projectId, Optional, "Modrinth 프로젝트 id. Modrinth에서 찾은 파일에만 있어요."),
  OV_FIELD(projectTitle, Optional, "Modrinth 프로젝트 제목. Modrinth에서 찾은 파일에만 있어요."),
  OV_FIELD(loaders, Required, "파일이 지원하는 로더(neoforge, fabric 등)."),
  OV_FIELD(gameVersions, Required, "파일이 지원하는 게임 버전."))

OV_DEFINE_RECORD(ov::AddonConflict, "",
  OV_FIELD(kind, Required, "충돌의 종류. 검사는 \"중복\"을 써요."),
  OV_FIELD(message, Required, "사용자에게 보일 문장."),
  OV_FIELD(files, Required, "관련된 파일 이름."))

OV_DEFINE_RECORD(ov::AddonReport, "",
  OV_FIELD(addons, Required, ""),
  OV_FIELD(conflicts, Required, ""),
  OV_FIELD(unknown, Required, "Modrinth에서 찾지 못한 파일 수. 이 파일들은 업데이트 확인에서 빠져요."),
  OV_FIELD(offline, Required, "네트워크가 막혔는지. 그러면 Modrinth 조회 없이 이름만 읽고 넘어가요."))

OV_DEFINE_RECORD(ov::AddonUpdate, "",
  OV_FIELD(fileName, Required, "설치된 파일."),
  OV_FIELD(displayName, Required, ""),
  OV_FIELD(currentVersion, Required, ""),
  OV_FIELD(newVersion, Required, ""),
  OV_FIELD(newFileName, Required, "새 파일의 이름."),
  OV_FIELD(downloadUrl, Required, ""),
  OV_FIELD(sha512, Required, "새 파일의 SHA-512(16진수)."))

OV_DEFINE_RECORD(ov::DependencyInfo, "",
  OV_FIELD(projectId, Required, ""),
  OV_FIELD(title, Required, ""),
  OV_FIELD(iconUrl, Optional, "목록에 보일 그림. 없을 수 있어요."),
  OV_FIELD(versionName, Required, "함께 들어갈 버전 번호(예: 7.0.3). 무엇이 들어오는지 화면이 보여 주도록 넘겨요."),
  OV_FIELD(required, Required, "꼭 필요한 의존성이면 true, 선택이면 false."),
  OV_FIELD(alreadyInstalled, Required, "이미 설치돼 있으면 true. 그러면 다시 받지 않아요."),
  OV_FIELD(fileName, Required, "받을 파일."),
  OV_FIELD(downloadUrl, Required, ""),
  OV_FIELD(sha512, Required, "파일의 SHA-512(16진수)."))

OV_DEFINE_RECORD(ov::InstallPlan, "",
  OV_FIELD(title, Required, ""),
  OV_FIELD(fileName, Required, ""),
  OV_FIELD(downloadUrl, Required, ""),
  OV_FIELD(sha512, Required, ""),
  OV_FIELD(dependencies, Required, "함께 들어갈 애드온들."))

OV_DEFINE_RECORD(ov::AddonStatus, "서버의 일을 기록하는 동반 애드온의 지금 상태.",
  OV_FIELD(supported, Required,
           "이 서버에 동반 애드온을 넣을 수 있는지. 코어가 받아야 하고(Paper 계열과 Pumpkin은 플러그인, "
           "NeoForge와 Fabric은 모드) 서버의 마인크래프트 버전에 맞는 빌드가 있어야 해요."),
  OV_FIELD(reason, Required,
           "넣을 수 없는 까닭. 넣을 수 있으면 빈 글자예요. 코어가 안 맞는 것과 버전이 안 맞는 것은 다른 일이라 "
           "백엔드가 문장을 만들어 보내요. 화면이 따로 판단하면 두 곳이 어긋나요."),
  OV_FIELD(kind, Required,
           "화면이 애드온을 부르는 이름: Paper 계열과 Pumpkin은 \"플러그인\", NeoForge와 Fabric은 \"모드\". "
           "같은 일을 하지만 사용자가 아는 낱말로 불러야 엉뚱한 곳을 찾지 않아요."),
  OV_FIELD(installed, Required, ""),
  OV_FIELD(installedVersion, Optional, ""),
  OV_FIELD(latestVersion, Required, ""),
  OV_FIELD(needsUpdate, Required, "앱에 든 버전이 설치된 것보다 새로운지."),
  OV_FIELD(running, Required, "서버가 켜져 있는지. 켜져 있는 동안에는 jar를 건드릴 수 없어요."),
  OV_FIELD(folder, Required, "애드온의 기록이 쌓이는 폴더. 화면에 보여 주려고 넘겨요."))

OV_DEFINE_RECORD(ov::AddonAddResult,
  "직접 넣은 파일의 결과. 화면은 \"설치했어요\"와 \"재시작하면 적용돼요\"를 다르게 말해야 하고, "
  "다른 파일을 밀어낸 것은 새로 더한 것과 뜻이 달라서 세 목록을 따로 돌려줘요.",
  OV_FIELD(added, Required, "바로 들어간 파일."),
  OV_FIELD(replaced, Required, "새 파일에 밀려난 예전 파일."),
  OV_FIELD(queued, Required, "서버가 켜져 있어 다음 시작을 기다리는 파일."))

OV_DEFINE_RECORD(ov::AddonRollbackEntry, "",
  OV_FIELD(fileName, Required, ""),
  OV_FIELD(storedName, Required, ""),
  OV_FIELD(createdAt, Required, ""))

OV_DEFINE_RECORD(ov::AddonUpdateResult, "사용자가 업데이트를 누른 뒤의 결과.",
  OV_FIELD(applied, Required, "바로 들어간 업데이트 수."),
  OV_FIELD(queued, Required, "서버가 켜져 있어 다음 시작을 기다리는 업데이트 수."))

namespace ov {

// Splits at the first dash only, since file names often hold dashes themselves:
// "1700000000-fabric-api-1.0.jar" gives the time 1700000000 and the file name
// "fabric-api-1.0.jar", while storedName keeps the whole text.
std::optional<AddonRollbackEntry> rollback_entry_from_file_name(std::string_view name) {
  std::string text = to_utf8_lossy(name);
  size_t dash = text.find('-');
  if (dash == std::string::npos) return std::nullopt;
  // A prefix that is no number does not reject the name: "old-mod.jar" still yields an entry, with
  // time 0 and file name "mod.jar".
  uint64_t at = parse_whole_number<uint64_t>(std::string_view(text).substr(0, dash)).value_or(0);
  return AddonRollbackEntry{text.substr(dash + 1), text, at};
}

// The order of the tests decides the text. Plugins leave first, so a plugin whose name contains
// "minimap" gets no warning. A name match comes next and wins over `client_only`: "Sodium-0.5.jar"
// gets the cautious "may be" text even when the flag is set.
std::string addon_compatibility_text(std::string_view file_name, std::string_view kind, bool client_only) {
  if (kind == "plugin") return "";
  // Entries must be lowercase, because they are compared with the lowercased file name. They match
  // anywhere in it, so "sodium" also covers "sodium-extra.jar"; a very short entry would catch
  // unrelated files.
  static constexpr std::string_view client_mods[] = {"optifine",   "sodium",     "iris",
                                                     "xaero",      "journeymap", "minimap",
                                                     "litematica", "replaymod",  "entityculling"};
  std::string lower = lowercase(file_name);
  for (auto mod : client_mods)
    if (lower.find(mod) != std::string::npos) return "클라이언트 전용일 수 있어요";
  // Only the flag is left to go by here, and it gives the definite wording instead of the cautious
  // one.
  return client_only ? "클라이언트 전용" : "";
}

// Reads a line such as "ab12\t2048\tmap.jar" into the hash "ab12", the size 2048 and the name
// "map.jar". The hash is passed on as read; its length and digits are not examined here.
std::optional<JarHashLine> parse_jar_hash_line(std::string_view line) {
  auto fields = reply::tab_fields(line, 3);
  // Must come before the fields are indexed: a blank or cut-off line has fewer than three.
  if (fields.size() < 3) return std::nullopt;
  auto size = parse_whole_number<uint64_t>(fields[1]);
  // A size that is no whole number drops the line instead of becoming 0, unlike the time in
  // rollback_entry_from_file_name.
  if (!size || fields[2].empty()) return std::nullopt;
  return JarHashLine{std::move(fields[0]), *size, std::move(fields[2])};
}

}  // namespace ov
