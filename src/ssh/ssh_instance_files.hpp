#pragma once
// The SSH form of a server's files (files/instance_files.hpp), over the
// remote primitives of ssh/files.hpp.

namespace ov {

// Installs the SSH provider of files_for(); called once when the application
// is made.
void provide_ssh_instance_files();

}  // namespace ov
