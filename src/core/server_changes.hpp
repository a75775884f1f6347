#pragma once
// How many changes this program's commands made to each server, counted as
// each one that names its server ends well: with the files' own stamps it
// tells an open screen that something changed, also where a place gives no
// stamp (a panel) or a change kept its file's time.
#include <cstdint>
#include <string_view>

namespace ov {

void note_server_changed(std::string_view server_id);
uint64_t server_changes(std::string_view server_id);

}  // namespace ov
