/*
 * Declares the calls that list or change one side at a time, plus sftp_transfer, which takes both
 * sides and a job name; each returns a Result, so failure comes back as a value.
 */
#pragma once
// The commands of the two-pane file tab.
#include <string>
#include <vector>

#include "core/result.hpp"
#include "records/transfer.hpp"

namespace ov {

class App;

Result<Listing> sftp_list(Side side, std::string path);
Result<> sftp_make_dir(Side side, std::string dir, std::string name);
Result<> sftp_rename(Side side, std::string dir, std::string from, std::string to);
Result<> sftp_delete(Side side, std::string dir, std::vector<std::string> names);
Result<TransferResult> sftp_transfer(App& app, std::string job, Side from, std::string from_dir,
                                     std::vector<std::string> names, Side to, std::string to_dir);

}  // namespace ov
