// Commands of the application itself: version, notices, settings, servers
// root, and the cancel of a server's download.
#include <system_error>

#include "servers/app_commands.hpp"

#include "commands/define.hpp"
#include "core/downloads.hpp"
#include "core/paths.hpp"
#include "core/settings_store.hpp"
#include "platform/opener.hpp"

namespace ov {
namespace {

std::string app_version() { return OV_VERSION; }

}  // namespace

// The path gains its own "resources" part: for /app the file opened is /app/resources/오픈소스-고지.txt.
// Taking the folder as a parameter leaves the platform lookup to open_notices.
Result<> open_notices_in(const std::filesystem::path& resources) {
  auto path = resources / "resources" / "오픈소스-고지.txt";
  std::error_code ec;
  // With the error code the check does not throw, so a path that cannot be examined gets the same
  // message as a missing file.
  if (!std::filesystem::is_regular_file(path, ec))
    return fail("앱에 담긴 고지 파일이 없어요. 앱을 다시 설치해 보세요.");
  if (auto opened = platform::open_path(path); !opened) return fail("파일을 열 수 없어요: ", opened.error());
  return {};
}

namespace {

Result<> open_notices() { return open_notices_in(platform::resource_dir()); }

// Registered below under the name get_app_settings, which differs from this function's own name.
Result<AppSettings> get_settings() { return get_app_settings(); }

}  // namespace

// Commands that only report are listed as WebList::Read and changing the settings as
// WebList::Admin. Changing or resetting the servers root and opening the notices name no web list.
void register_core_commands(Registry& r) {
  define<&get_servers_root>(r, {10, "get_servers_root", CommandKind::Sync, {},
      "지금 서버가 저장되는 위치를 알려줘요.", true, WebList::Read});
  define<&get_settings>(r, {47, "get_app_settings", CommandKind::Sync, {},
      "", true, WebList::Read});
  define<&set_app_settings>(r, {48, "set_app_settings", CommandKind::Sync, {"settings"},
      "", true, WebList::Admin});
  define<&set_servers_root>(r, {49, "set_servers_root", CommandKind::Sync, {"folder"},
      "앞으로 만드는 서버를 둘 위치를 바꿔요. 이미 만든 서버는 그 자리에 그대로 있어요. "
      "서버마다 자기 경로를 기억하니 옮기지 않아도 계속 잘 돌아가요."});
  define<&reset_servers_root>(r, {50, "reset_servers_root", CommandKind::Sync, {},
      "새 서버를 둘 위치를 기본값으로 되돌려요."});
  define<&app_version>(r, {62, "app_version", CommandKind::Sync, {},
      "앱 설정에 적힌 앱의 버전이에요. 설정의 정보 줄에 보여요.", true, WebList::Read});
  define<&open_notices>(r, {63, "open_notices", CommandKind::Sync, {},
      "앱에 쓰인 오픈소스 구성 요소와 그 라이선스 전문을 담은 텍스트 파일을 기본 편집기로 열어요. "
      "앱의 리소스에 들어 있고, 프로젝트의 고지 스크립트가 만들어요. 글꼴 세 가지가 SIL Open Font License를 "
      "따르는데, 그 사본을 함께 전해야 하고 설정의 정보 줄에서 열 수 있어야 고지가 제 역할을 해요. "
      "창에서만 쓸 수 있고 웹 허용 목록에는 없어요."});
}

// Kept apart from the core commands, so both functions must be called for the registry to hold
// everything defined here.
void register_download_commands(Registry& r) {
  define<&cancel_create_download>(r, {56, "cancel_create_download", CommandKind::Sync, {"operation_id"},
      "", true, WebList::Admin});
}

}  // namespace ov
