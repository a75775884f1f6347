#include "core/messages.hpp"

#include <cerrno>

#include "core/paths.hpp"
#include "core/result.hpp"

namespace ov::msg {

std::string failure_reason(int code) {
  if (code == ENOSPC || code == EDQUOT) return std::string(kDiskFull);
  return os_error(code);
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

std::string trashed_folder_name(std::string_view server_id, uint64_t secs) {
  std::string name = instance_folder_name(server_id);
  name += '-';
  name += std::to_string(secs);
  return name;
}

}  // namespace ov::msg
