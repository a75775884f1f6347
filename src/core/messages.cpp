/*
 * Turns an error number, or the pieces of a step that went half way, into one Korean sentence for
 * the user. failure_reason gives the plain reason for an errno value, in a form that can be handed
 * on as the `why` of the sentences after it. Those only join text: they check nothing and keep no
 * state, so the caller must pass what is true. Each result is a string of its own, so the views
 * passed in need not outlive the call.
 */
#include "core/messages.hpp"

#include <cerrno>

#include "core/paths.hpp"
#include "core/result.hpp"

namespace ov::msg {

// `code` is an errno value, saved by the caller before another call can change it. ENOENT, for
// one, gives "그 파일이나 폴더가 없어요." with the system's text in brackets after it.
std::string failure_reason(int code) {
  const std::string detail = os_error(code);
  switch (code) {
    // A used-up quota (EDQUOT) reads like a full disk to the user, so both share one sentence.
    case ENOSPC:
    case EDQUOT: return std::string(kDiskFull);
    case EIO: return "디스크에서 읽거나 쓰지 못했어요. (" + detail + ")";
    case EACCES:
    case EPERM: return "접근 권한이 없어요. (" + detail + ")";
    case EROFS: return "읽기 전용 디스크라 쓸 수 없어요. (" + detail + ")";
    case ENAMETOOLONG: return "이름이나 경로가 너무 길어요. (" + detail + ")";
    // The first is the limit of this process, the second that of the whole system; only the detail
    // tells them apart.
    case EMFILE:
    case ENFILE: return "열린 파일이 너무 많아요. (" + detail + ")";
    // a FAT32 disk holds no file of 4 GiB or more
    case EFBIG: return "파일이 너무 커서 이 디스크에 담을 수 없어요. FAT32 디스크에는 4GB보다 작은 파일만 들어가요. (" + detail + ")";
    case ESTALE: return "그사이 다른 곳에서 바뀌거나 지워진 파일이라 다룰 수 없어요. (" + detail + ")";
    case ETXTBSY: return "실행 중인 프로그램의 파일이라 바꿀 수 없어요. (" + detail + ")";
    case EBUSY: return "다른 곳에서 쓰고 있어서 바꿀 수 없어요. (" + detail + ")";
    case EEXIST: return "그 이름이 이미 있어요. (" + detail + ")";
    case EINVAL: return "이 디스크가 받아들이지 않는 이름이나 요청이에요. (" + detail + ")";
    // On Linux ENOTSUP is the same number, so a case of its own beside this one would not compile
    // there.
    case EOPNOTSUPP: return "이 디스크에서는 할 수 없는 일이에요. (" + detail + ")";
    // open with O_NOFOLLOW also fails this way on a plain symbolic link, not only on links that
    // run in a circle.
    case ELOOP: return "링크를 거쳐야 하는 자리라 다루지 않아요. (" + detail + ")";
    case ENOENT: return "그 파일이나 폴더가 없어요. (" + detail + ")";
    case ENOTDIR: return "폴더여야 할 자리에 폴더가 아닌 것이 있어요. (" + detail + ")";
    case EISDIR: return "파일이어야 할 자리에 폴더가 있어요. (" + detail + ")";
    case ENOTEMPTY: return "폴더가 비어 있지 않아요. (" + detail + ")";
    // a FIFO, a socket or a device where a file was looked for
    case ENXIO: return "보통 파일이 아니라서 열지 않아요. (" + detail + ")";
    default: return "시스템이 이 일을 하지 못했어요. (" + detail + ")";
  }
}

std::string whole_copy_and_part_left(std::string_view why) {
  return "옮긴 곳에 온전한 사본이 있고 원래 자리에는 옮기다 남은 일부가 있어요: " + std::string(why);
}

std::string trashed_copy_and_part_left(std::string_view why) {
  return "휴지통에 온전한 사본이 있고 원래 자리에는 옮기다 남은 일부가 있어요: " + std::string(why);
}

std::string restored_copy_and_part_left(std::string_view why) {
  return "원래 자리에 온전히 돌아왔지만 휴지통에도 옮기다 남은 일부가 있어요: " + std::string(why);
}

// The names come at run time, so the Korean particles are written in both forms, as in "은(는)":
// which one fits depends on the last sound of the name.
std::string both_addons_stayed(std::string_view added, std::string_view replaced, std::string_view why) {
  return std::string(added) + "은(는) 들어갔지만 이전 파일 " + std::string(replaced) + "을(를) 치우지 못해 둘 다 남았어요: " +
         std::string(why);
}

std::string made_server_stayed(std::string_view name, std::string_view why) {
  return "만들던 서버 " + std::string(name) + "이(가) 목록에 남았어요: " + std::string(why);
}

std::string made_folder_stayed(std::string_view path, std::string_view why) {
  return "만들던 서버의 폴더를 지우지 못해 남았어요: " + std::string(path) + " (" + std::string(why) + ")";
}

std::string folder_stayed_at(std::string_view path, std::string_view why) {
  return "옮긴 폴더를 되돌리지 못해 여기 있어요: " + std::string(path) + " (" + std::string(why) + ")";
}

std::string upload_left_at(std::string_view path) { return "올린 파일은 여기 남았어요: " + std::string(path); }

std::string copy_left_at(std::string_view path, std::string_view why) {
  return "지우지 못한 사본이 남았어요: " + std::string(path) + " (" + std::string(why) + ")";
}

std::string old_core_listed(std::string_view kept) {
  return "기존 jar 파일은 업그레이드 기록에 남겨 두어 되돌릴 수 있어요: " + std::string(kept);
}

// The text puts `why` first, inside the brackets, and `kept` last, the reverse of the parameters.
std::string new_core_stayed(std::string_view kept, std::string_view why) {
  return "새 jar 파일은 들어간 채로 남았어요(되돌리지 못했어요: " + std::string(why) +
         "). 기존 jar 파일은 업그레이드 기록에 남겨 두어 되돌릴 수 있어요: " + std::string(kept);
}

std::string older_core_in_place(std::string_view kept) {
  return "이전 jar 파일은 들어간 채로 두었고, 서버 목록은 다음에 앱을 시작할 때 맞춰요. 바꾸기 전 jar 파일은 여기 있어요: " +
         std::string(kept);
}

std::string newer_core_not_back(std::string_view kept, std::string_view why) {
  return "이전 jar 파일은 들어간 채로 남았어요(되돌리지 못했어요: " + std::string(why) +
         "). 바꾸기 전 jar 파일은 여기 있어요: " + std::string(kept);
}

std::string old_core_stayed(std::string_view path, std::string_view why) {
  return "업그레이드는 끝났지만 기존 jar 파일을 치우지 못해 서버 폴더에 남았어요: " + std::string(path) + " (" +
         std::string(why) + ")";
}

// Takes `why` before `kept`, unlike new_core_stayed and newer_core_not_back. Both are string
// views, so arguments in the wrong order would still compile.
std::string upgrade_left_listed(std::string_view why, std::string_view kept) {
  return "업그레이드 기록에서 이 업그레이드를 지우지 못해 기록에 남았어요(" + std::string(why) +
         "). 기록이 가리키는 jar 파일은 지금 서버의 jar 파일과 같아요: " + std::string(kept);
}

std::string cannot_create_named_folder(std::string_view folder_name, std::string_view error) {
  std::string text(folder_name);
  text += " 폴더를 생성할 수 없어요: ";
  text += error;
  return text;
}

std::string player_uuid_not_found(std::string_view player_name, std::string_view error) {
  std::string text(player_name);
  text += "의 UUID를 찾지 못했어요. 정품 계정 이름인지 확인해주세요. (";
  text += error;
  text += ")";
  return text;
}

// The id "a/b" with 1700000000 seconds gives "a_b-1700000000". An id may hold "-" itself, so the
// seconds are what follows the last one.
std::string trashed_folder_name(std::string_view server_id, uint64_t secs) {
  std::string name = instance_folder_name(server_id);
  name += '-';
  name += std::to_string(secs);
  return name;
}

}  // namespace ov::msg
