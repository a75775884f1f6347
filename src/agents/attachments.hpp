#pragma once
// Files handed to a server's agent: copied into "attachments" of its agent
// folder (its working folder), under a cleaned name that never replaces a
// file already there.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ov::claude_term {

inline constexpr size_t kAttachmentLimit = 64ull * 1024 * 1024;

// The name an attachment is stored under: its last component, characters
// that no file name takes as "_", blanks and dots trimmed, "file" for nothing.
std::string attachment_file_name(std::string_view name);

// Stores the bytes; "attachments/<stored name>".
Result<std::string> save_attachments(std::string_view server, std::string_view name, std::string_view bytes);

// Commands.
Result<std::vector<std::string>> claude_attach_paths(std::string server, std::vector<std::string> paths);
Result<std::string> claude_attach_bytes(std::string server, std::string name, std::string data);

}  // namespace ov::claude_term
