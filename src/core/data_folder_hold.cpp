/*
 * Makes the app data folder if needed and then locks it, turning a failure of either step into a
 * refusal with its text.
 */
#include "core/data_folder_hold.hpp"

#include <cerrno>

#include "base/text.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"

namespace ov {

std::expected<platform::FolderHold, DataFolderRefusal> hold_app_data_dir() {
  auto dir = make_app_data_dir();
  if (!dir) return std::unexpected(DataFolderRefusal{false, dir.error()});
  auto hold = platform::FolderHold::take(*dir);
  if (hold) return std::move(*hold);
  // EWOULDBLOCK means someone else has the lock, the one case reported with `held` true.
  if (hold.error() == EWOULDBLOCK)
    return std::unexpected(DataFolderRefusal{true, std::string(kAppAlreadyOpen) + path_text(*dir)});
  return std::unexpected(DataFolderRefusal{false, "앱 데이터 폴더를 잠글 수 없어요: " + msg::failure_reason(hold.error())});
}

}  // namespace ov
