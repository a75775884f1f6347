#pragma once
// One copy of a server's file as it was before a save wrote over it, kept
// in server-data/<id>/saved/<relative path>; each later save replaces that
// copy, so there is one copy per file.
#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace ov {

// Keeps the copy of `relative` (beneath `server_folder`, links not
// followed). A file that does not exist yet has nothing to keep. Fails with
// "저장하기 전 파일을 남겨 두지 못했어요: " and the cause.
Result<> keep_copy_before_save(std::string_view server_id, const std::filesystem::path& server_folder,
                               const std::filesystem::path& relative);

// The same when the setting autoBackupOnSave is on; every save over a
// server's file calls this first.
Result<> keep_copy_if_asked(std::string_view server_id, const std::filesystem::path& server_folder,
                            const std::filesystem::path& relative);

}  // namespace ov
