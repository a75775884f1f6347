#pragma once
// Putting files and folders of this computer, and files browsers uploaded,
// into a folder of a server; copying one server file out to this computer.
// A name already at the target is never overwritten: the call adds nothing
// and names it, unless folders are merged on purpose.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/caller.hpp"
#include "core/result.hpp"
#include "records/instance.hpp"

namespace ov {
class App;
}

namespace ov::files {

// Puts whole folders, each under its own name; returns the files put.
Result<uint32_t> put_folders(App& app, const ServerInstance& server, std::string_view path,
                             const std::vector<std::string>& folders, bool merge);

// Commands.
Result<uint32_t> add_server_files(App& app, std::string id, std::string path, std::vector<std::string> sources,
                                  bool merge);
Result<uint32_t> add_server_folders(App& app, std::string id, std::string path, std::vector<std::string> sources,
                                    bool merge);
Result<std::vector<std::string>> folders_in_the_way(App& app, std::string id, std::string path,
                                                    std::vector<std::string> sources);
Result<uint32_t> add_server_uploads(App& app, const Caller& caller, std::string id, std::string path,
                                    std::vector<std::string> uploads);
Result<> copy_server_file_out(App& app, std::string id, std::string path, std::string to);

}  // namespace ov::files
