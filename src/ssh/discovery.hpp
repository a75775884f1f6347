#pragma once
// Finding server folders on an SSH host and registering them: the scan of
// the host's servers location, the folder picker and the import of one
// folder. Nothing on the host is changed.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/hosts.hpp"
#include "records/instance.hpp"

namespace ov {

class App;

// What one folder on the host holds; "<folder> 폴더를 열 수 없어요." when it
// cannot be entered, and read_folder_probe's refusal for a file there it
// could not read.
Result<Detected> probe_remote_folder(std::string_view host_id, std::string_view folder);

// The server folders one level below `root`, from the scan's output; the
// refusal of read_folder_probe for a folder whose server.properties the
// host could not read.
Result<std::vector<FoundFolder>> parse_folder_scan(std::string_view output, std::string_view root);

// Registers a folder of the host as a new server (refused when the host's
// folder is registered already), records it running when it runs there, and
// gives its view.
Result<InstanceView> register_remote_folder(App& app, std::string_view host_id, const std::string& folder,
                                            const std::string& name, const Detected& detected);

// Commands.
Result<std::vector<FoundFolder>> scan_remote_servers(App& app, std::string host_id);
Result<std::vector<RemoteEntry>> browse_remote_dir(App& app, std::string host_id, std::string path);
Result<InstanceView> import_remote_instance(App& app, std::string host_id, std::string folder);

}  // namespace ov
