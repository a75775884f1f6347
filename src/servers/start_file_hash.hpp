#pragma once
// The check before every start of a server with a start file: its content
// must still be the one recorded, unless the start was asked for in the
// window, which records the new content instead.
#include <string>

#include "core/result.hpp"
#include "records/instance.hpp"

namespace ov {

class App;

struct VerifiedStartFile {
  std::string name;   // as check_start_script returned it
  std::string bytes;  // the content that was hashed: run exactly this (empty on an SSH host)
  std::string hash;
};

// `record_allowed`: true on the window's road only.
Result<VerifiedStartFile> verify_start_script(App& app, const ServerInstance& server, bool record_allowed);

}  // namespace ov
