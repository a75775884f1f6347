#pragma once
// Add-on files the user supplies by hand: picked or dropped in the window,
// or uploaded by a browser. They go into the folder the server's core reads;
// an older version of the same add-on is kept for a rollback, and while the
// server runs a file that would displace one in use waits for the next start.
#include <string>
#include <vector>

#include "commands/registry.hpp"
#include "core/result.hpp"
#include "records/addon.hpp"
#include "records/inputs.hpp"

namespace ov::addons {

// Commands. Browsers and agents may name only files of the uploads folder.
Result<AddonAddResult> add_addon_files(App& app, const Caller& caller, std::string id,
                                       std::vector<std::string> paths);
Result<AddonAddResult> add_addon_upload(App& app, const Caller& caller, std::string id,
                                        std::vector<UploadFile> files);

}  // namespace ov::addons
