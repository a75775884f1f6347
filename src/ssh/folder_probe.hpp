#pragma once
// What a server folder on a host holds: the folder probe (jar names and the
// marker files of each core, the port, the version history and the log) and
// the reader of its sections.
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "records/hosts.hpp"

namespace ov {

// The probe body, run inside the server folder. It prints sections headed by
// "@jars", "@marker", "@pumpkin", "@neoforge", "@forge", "@fabric",
// "@plugins", "@mods", "@port", "@history" and "@log".
std::string_view folder_probe_body();

// One folder: "cd <folder> 2>/dev/null || { echo MISSING; exit 0; }" and the
// body. The folder is quoted here.
std::string folder_probe_script(std::string_view folder);

// Never fails: core "직접 등록", empty version, port 25565 and no jar for
// what the folder does not tell.
Detected detect_remote_core(std::string_view output);
// detect_remote_core of one folder's probe body, or the refusal naming the
// file the probe could not read there ("<folder>/server.properties을(를) 읽을
// 수 없어요: <why>"): a file that is there but unread is no default.
Result<Detected> read_folder_probe(std::string_view output, std::string_view folder);

}  // namespace ov
