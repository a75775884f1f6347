#pragma once
// The check before every start through argument files, local or on an SSH
// host: what Java reads from user_jvm_args.txt and from the installer's
// "@file" may hold no agent, no further "@" file and no denied option. A file
// edit from a browser or an agent must not become native code at the next
// start.
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "records/instance.hpp"

namespace ov {

class App;

// user_jvm_args.txt, which the app rewrites from checked lines, passes
// check_java_arg_file or the start is refused, on every road. The
// installer's file (`name` relative to the server folder, `text` its
// content) is refused the same way unless the start was asked for in the
// window (`record_allowed`), which records its fingerprint, or its content is
// the one such a start recorded, as a changed start file is.
Result<> check_installer_arg_file(App& app, const ServerInstance& server, std::string_view name,
                                  std::string_view text, bool record_allowed);

}  // namespace ov
