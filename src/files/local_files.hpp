#pragma once
// The InstanceFiles of a server on this computer.
#include <memory>

#include "files/instance_files.hpp"
#include "files/local_folder.hpp"

namespace ov::files {

inline constexpr std::string_view kNotAFolder = "폴더가 아니에요.";

// The server folder opened; the error is the system's text.
Result<std::unique_ptr<InstanceFiles>> local_instance_files(const ServerInstance& server);

}  // namespace ov::files
