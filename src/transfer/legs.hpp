#pragma once
// The two legs of a transfer: pulling chosen items of a remote pane into a
// local folder, and pushing chosen local items to a remote pane. Files go one
// at a time, except pulls from a host, which move several files side by
// side; a cancel is noticed before every file and, over SSH, before every
// chunk.
#include <string>
#include <vector>

#include "core/result.hpp"
#include "records/transfer.hpp"
#include "transfer/panes.hpp"

namespace ov {

Result<TransferResult> pull_items(ProgressEvents& events, const Side& from, const std::string& from_dir,
                                  const std::vector<std::string>& names, const std::string& to_dir);

Result<TransferResult> push_items(ProgressEvents& events, const std::string& from_dir,
                                  const std::vector<std::string>& names, const Side& to, const std::string& to_dir);

}  // namespace ov
