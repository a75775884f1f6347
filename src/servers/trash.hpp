#pragma once
// Removing a server from the list, and the removed-server list
// (instance-trash.json) with restore, purge and empty. A local server whose
// folder the application made has that folder moved into a trash folder; a
// server registered in place, an SSH or a panel server only leaves the list.
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "records/instance.hpp"

namespace ov {

class App;

// instance-trash.json; a missing file is the empty list. Callers that change
// it hold the instances lock.
Result<std::filesystem::path> instance_trash_path();
Result<std::vector<TrashEntry>> load_instance_trash();
Result<> save_instance_trash(const std::vector<TrashEntry>& list);

// The per-server file trash folder (server-data/<id>/trash), created.
Result<std::filesystem::path> server_trash_dir(std::string_view id);

// Commands.
Result<> trash_instance(App& app, std::string id);
Result<std::vector<TrashEntry>> list_trash_instances();
Result<InstanceView> restore_trash_instance(App& app, std::string id);
Result<std::vector<TrashEntry>> purge_trash_instance(App& app, std::string id);
Result<usize> empty_trash(App& app);

}  // namespace ov
