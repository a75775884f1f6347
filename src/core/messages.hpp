#pragma once
// The sentences command bodies report a failed step with, kept in one place
// so that every area (and the front end's translation table) sees the same
// bytes. A sentence ending in ": " is followed by the lower error's own text:
//
//   if (!written) return fail(msg::kCannotSaveTextFile, written.error());
#include <cstdint>
#include <string>
#include <string_view>

namespace ov::msg {

// Server files.
inline constexpr std::string_view kCannotReadFile = "파일을 읽을 수 없어요: ";
inline constexpr std::string_view kCannotReadImage = "그림을 읽을 수 없어요: ";
inline constexpr std::string_view kCannotSaveTextFile = "텍스트 파일을 저장할 수 없어요: ";
inline constexpr std::string_view kCannotCreateFile = "파일을 생성할 수 없어요: ";
inline constexpr std::string_view kCannotCreateFolder = "폴더를 생성할 수 없어요: ";
inline constexpr std::string_view kCannotRenameInBrowser = "이름을 변경할 수 없어요: ";
inline constexpr std::string_view kCannotRenameInTransfer = "이름을 바꿀 수 없어요: ";
inline constexpr std::string_view kCannotMoveToTrash = "휴지통으로 이동할 수 없어요: ";
// A move across disks whose source could be neither removed whole nor put
// back whole from its copy: what is where, and why.
std::string whole_copy_and_part_left(std::string_view why);
std::string trashed_copy_and_part_left(std::string_view why);
std::string restored_copy_and_part_left(std::string_view why);
inline constexpr std::string_view kCannotPutBack = "되돌릴 수 없어요: ";
inline constexpr std::string_view kCannotSaveFile = "파일을 저장할 수 없어요: ";
inline constexpr std::string_view kCannotMakeZip = "zip을 만들 수 없어요: ";
inline constexpr std::string_view kZipBroken = "zip이 깨졌어요: ";
inline constexpr std::string_view kCannotReadPacked = "묶은 파일을 읽을 수 없어요: ";
inline constexpr std::string_view kNoFileName = "파일 이름을 읽을 수 없어요.";
inline constexpr std::string_view kOutsideServerFolder = "서버 폴더 밖은 볼 수 없어요.";
inline constexpr std::string_view kMalformedFilePath = "파일 경로가 형식이 맞지 않아요.";
inline constexpr std::string_view kPlaceNotFound = "그 자리를 찾을 수 없어요.";

// Icons.
inline constexpr std::string_view kCannotMakeIcon = "아이콘을 만들 수 없어요: ";
inline constexpr std::string_view kCannotSaveIcon = "아이콘을 저장할 수 없어요: ";
inline constexpr std::string_view kCannotDeleteIcon = "아이콘을 삭제할 수 없어요: ";

// Add-ons.
inline constexpr std::string_view kAddonFileNotFound = "애드온 파일을 찾을 수 없어요: ";
inline constexpr std::string_view kCannotReadBundledAddon = "앱에 담긴 애드온 파일을 읽을 수 없어요: ";
inline constexpr std::string_view kAddonInstallFailed = "애드온을 설치하지 못했어요: ";
inline constexpr std::string_view kCannotToggleAddon = "애드온 상태를 변경할 수 없어요: ";
inline constexpr std::string_view kCannotMoveFile = "파일을 이동할 수 없어요: ";
// A new add-on file that went in while the one it replaces could not go,
// nor the new one again.
std::string both_addons_stayed(std::string_view added, std::string_view replaced, std::string_view why);
// "<name> 폴더를 생성할 수 없어요: <error>"
std::string cannot_create_named_folder(std::string_view folder_name, std::string_view error);

// Upgrades and the server trash.
inline constexpr std::string_view kCannotCreateUpgradeStaging = "업그레이드 준비 폴더를 생성할 수 없어요: ";
inline constexpr std::string_view kCannotKeepOldJar = "기존 jar 파일을 보관할 수 없어요: ";
inline constexpr std::string_view kCannotKeepCurrentJar = "현재 jar 파일을 보관할 수 없어요: ";
// The new core never took the old one's name: the old one was never moved.
inline constexpr std::string_view kNewJarNotPut = "새 jar 파일을 넣지 못해 기존 파일을 그대로 두었어요: ";
// A host's core swap whose step lost its connection, and whose host cannot
// be asked again yet which core it holds.
inline constexpr std::string_view kSwapAskedAtNextStart =
    "SSH 서버와의 연결이 끊겨 jar 파일이 바뀌었는지 확인하지 못했어요. 다음에 앱을 시작할 때 서버에 확인해서 서버 "
    "목록과 업그레이드 기록을 맞춰요.";
// A host's core swap refused while an earlier one is not settled yet.
inline constexpr std::string_view kEarlierSwapUnsettled =
    "앞서 한 jar 파일 교체가 끝났는지 아직 SSH 서버에 확인하지 못했어요. 연결을 확인한 뒤 다시 시도해주세요.";
// A copy the app made for an undo that was not needed, and could not go.
std::string copy_left_at(std::string_view path, std::string_view why);
// An uploaded file that could not take its name, and where it is.
std::string upload_left_at(std::string_view path);
// Where the old core of an upgrade left in place is kept for a rollback.
std::string old_core_listed(std::string_view kept);
// An upgrade whose list could not take it, and whose new core could not
// make way again: where the old one is kept for a rollback.
std::string new_core_stayed(std::string_view kept, std::string_view why);
// A rollback whose list could not take it, and whose older core could not
// make way again: where the newer one is.
std::string newer_core_not_back(std::string_view kept, std::string_view why);
// A host's rollback whose list could not take it: the older core is in
// place, the list is set at the next start, and where the newer one is.
std::string older_core_in_place(std::string_view kept);
// A finished upgrade whose old core (of another name) stayed in the folder.
std::string old_core_stayed(std::string_view path, std::string_view why);
// An upgrade listed before a swap that did not happen, which the history
// could not let go of: its kept copy holds the core in place.
std::string upgrade_left_listed(std::string_view why, std::string_view kept);
inline constexpr std::string_view kCannotTrashServerFolder = "서버 폴더를 휴지통으로 이동할 수 없어요: ";
inline constexpr std::string_view kNoServerFolderParent = "서버 폴더의 상위 경로를 찾을 수 없어요.";
// A server made for a step that failed, whose record or folder could not go.
std::string made_server_stayed(std::string_view name, std::string_view why);
std::string made_folder_stayed(std::string_view path, std::string_view why);
// Files a failed step had moved aside and could not all move back yet: the
// record of them stays, and the next start puts them back.
inline constexpr std::string_view kPutBackAtNextStart =
    "옮겨 둔 파일을 다 되돌리지 못했어요. 다음에 앱을 시작할 때 제자리로 돌려놓아요.";
// A folder the app moved for a step that failed, and could not move back.
std::string folder_stayed_at(std::string_view path, std::string_view why);

// SSH, players and the panel console.
inline constexpr std::string_view kCannotReadSshKey = "SSH 키 파일을 읽을 수 없어요: ";
inline constexpr std::string_view kNoSshPassword = "비밀번호가 없어요. SSH 서버 설정에서 다시 입력해주세요.";
inline constexpr std::string_view kNoPlayerData =
    "저장된 데이터가 없어요. 한 번 접속했다가 나가야 서버가 파일을 생성해요.";
inline constexpr std::string_view kCannotReadConsoleAddress = "콘솔 주소를 읽을 수 없어요.";
// "<name>의 UUID를 찾지 못했어요. 정품 계정 이름인지 확인해주세요. (<error>)"
std::string player_uuid_not_found(std::string_view player_name, std::string_view error);

// Why a step failed, put after a sentence: what happened in the app's own
// words, the system's text kept after it as a detail ("디스크에서 읽거나 쓰지
// 못했어요. (Input/output error)"); a full disk needs no detail, and a
// failure the app has no words of its own for gets a general sentence.
inline constexpr std::string_view kDiskFull = "디스크 공간이 부족해요.";
// The same of an SSH host's disk.
inline constexpr std::string_view kHostDiskFull = "SSH 서버의 디스크 공간이 부족해요.";
std::string failure_reason(int code);

// Long jobs on archives and folders.
inline constexpr std::string_view kCannotUnpack = "압축을 풀 수 없어요: ";
inline constexpr std::string_view kCannotBackUp = "백업 파일을 생성할 수 없어요: ";

// Small value mappings of the same bodies.
// The download name when a path has no file name.
inline constexpr std::string_view kFallbackDownloadName = "file";
// The folder a zip is made in when none is known.
inline constexpr std::string_view kTopFolder = "/";
// The folder name a removed server's folder takes below `trash`: the
// server's id as one safe path component, "-" and the seconds.
std::string trashed_folder_name(std::string_view server_id, uint64_t secs);

}  // namespace ov::msg
